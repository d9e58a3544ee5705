/*
 * Gathers an analysis and the timeline's picture coverage into the inputs PlanShots takes, with
 * the shortest shot turned from seconds into frames at clip1's rate.
 */
#include "analysis/run_shots.h"

#include "timeline/picture_coverage.h"

namespace cli::analysis {

ShotPlan ShotsOf(const Analysis& analysis, const timeline::Inputs& inputs, double min_shot_seconds) {
  ShotInputs shot_inputs;
  shot_inputs.sources = analysis.sources;
  for (int camera = 0; camera < 2; ++camera) shot_inputs.covered[camera] = timeline::PicturesCovered(inputs, camera);
  shot_inputs.levels = analysis.measured.levels;
  shot_inputs.plevel = analysis.threshold.plevel;
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  ShotRules rules;
  // At 25 fps, 1.5 s becomes 38 frames, from 37.5.
  rules.min_shot_frames = ShotFrames(min_shot_seconds, vi.fps_numerator, vi.fps_denominator);
  return PlanShots(shot_inputs, rules);
}

}  // namespace cli::analysis
