// The output as a shot plan shows it: each frame the filter's own where the
// plan agrees with it, else the picture of the camera the plan shows (or the
// black of a camera without one). Its sound is the filter's.
#pragma once

#include <vector>

#include "analysis/analysis.h"
#include "analysis/shot_plan.h"
#include "generic_video_filter.h"
#include "timeline/inputs.h"
#include "timeline/render_passes.h"

namespace cli::analysis {

class PlannedClip : public GenericVideoFilter {
 public:
  // `filter_sources` and `plan_sources` hold each frame's source, 1, 2 or 0
  // for black, as the filter handed it out and as the plan shows it.
  PlannedClip(PClip filter, PClip clip1, PClip clip2, std::vector<int> filter_sources, std::vector<int> plan_sources);

  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;

 private:
  PClip clips_[2];
  std::vector<int> filter_sources_, plan_sources_;
};

// Each frame's tag, asked of `clip` once, in order: the source and the
// frame number it says it came from.
struct FrameTags {
  std::vector<int> sources, frames;
};
FrameTags TagsOfEveryFrame(const PClip& clip, IScriptEnvironment* env);

// What a render shows and its frames' tags (FilterPass's): the filter's
// output where the plan shows what it does, else a PlannedClip, asked for
// every frame once while `passes` record again, so that the cameras plan
// exactly the frames it will ask for.
struct PlannedOutput {
  PClip clip;
  FrameTags tags;
};
PlannedOutput OutputOfPlan(IScriptEnvironment* env, const Analysis& analysis, const timeline::Inputs& inputs,
                           const ShotPlan& plan, timeline::RenderPasses& passes);

}  // namespace cli::analysis
