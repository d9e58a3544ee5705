// Runs the filter over every frame once without decoding any video: for
// report and plot, clip1 and clip2 are stood in by clips with their real
// descriptions whose frames only say where they came from (clip2's pictures
// described as clip1's, so that cameras of different sizes go); a render's
// cameras only record what is asked of them (timeline/recording_camera.h).
// The report, the plot and the render show the filter's switches, with the
// shot plan's rules after it (analysis/shot_plan.h).
#pragma once

#include <string>
#include <vector>

#include "analysis/control_levels.h"
#include "analysis/filter_call.h"
#include "analysis/threshold.h"
#include "frameserver/host_environment.h"
#include "timeline/inputs.h"

namespace cli::analysis {

// The threshold of a choice, its warnings printed on standard error, and
// what "auto" picked or the gain a dBFS threshold is met at, in a
// "threshold:" line. `measured` (may be null where the choice is not
// "auto") gives the noise floor.
Threshold ThresholdFor(const ThresholdChoice& choice, const ControlLevels* measured);

// The tuning with the threshold's plevel, given to the filter only when the
// user gave one.
Tuning WithThreshold(Tuning tuning, const Threshold& threshold);

// "psec 2, plevel 2 (-36.1 dBFS), switchat 5", the threshold's level told
// as Threshold::Level does (its dBFS and gain, where gained).
std::string DescribeSettings(const Tuning& tuning, const Threshold& threshold);

// The filter over clip1 and clip2, asked for every frame once, in order: the
// first frame runs its one scan of the control, read at `gain` (measured
// into `measured` where given; a progress line while it runs). The filter keeps the switch
// points it found: asked for its frames again, it reads the control no more.
struct FilterPass {
  PClip filter;
  std::vector<int> sources;  // the source tagged on each frame handed out
  std::vector<int> frames;   // the frame number tagged on each (a recording camera's: its file's frame)
};
// `sound_options` as CallVarnello takes them.
FilterPass RunFilterOnce(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2,
                         const PClip& control, const Tuning& tuning, bool show_progress,
                         ControlLevels* measured = nullptr, const std::string& sound_options = "", double gain = 1);

// What report, plot and render start from: the control measured, the
// threshold with the noise floor's warnings (printed on standard error), and
// the filter with its frames asked for once. The control is read once, by
// the filter's scan, except for "auto", which needs the floor before the
// scan (and the scan measures the levels again, at the gain auto chose).
struct Analysis {
  ControlLevels measured;
  Threshold threshold;
  Tuning tuning;  // as given to the filter
  std::vector<int> sources;
  std::vector<int> frames;  // as FilterPass::frames
  PClip filter;
};
// Over clip1 and clip2 as they are (a render's recording cameras).
Analysis AnalyseOver(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2, const PClip& control,
                     const Tuning& tuning, const ThresholdChoice& choice, bool show_progress,
                     const std::string& sound_options = "");
// Over stand-ins of the cameras, which decode nothing.
Analysis Analyse(frameserver::ScriptEnvironment& env, const timeline::Inputs& inputs, const Tuning& tuning,
                 const ThresholdChoice& choice, bool show_progress);

}  // namespace cli::analysis
