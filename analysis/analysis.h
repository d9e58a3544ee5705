// Runs the filter over every frame without decoding any video: clip1 and
// clip2 are stood in by clips with their real descriptions whose frames only
// say where they came from. What the report and the plot show is what the
// filter does.
#pragma once

#include <vector>

#include "analysis/control_levels.h"
#include "analysis/filter_call.h"
#include "analysis/threshold.h"
#include "frameserver/host_environment.h"
#include "timeline/inputs.h"

namespace cli {

// The threshold of a choice, its warnings printed on standard error, and the
// plevel that "auto" picked. `measured` (may be null where the choice is not
// "auto") gives the noise floor.
Threshold ThresholdFor(const ThresholdChoice& choice, const ControlLevels* measured);

// The tuning with the threshold's plevel, given to the filter only when the
// user gave one.
Tuning WithThreshold(Tuning tuning, const Threshold& threshold);

// The source (1 or 2) of every frame of the output, in frame order. Where
// `measured` is given, the filter's scan also measures the control into it.
std::vector<int> SourcesPerFrame(frameserver::ScriptEnvironment& env, const Inputs& inputs, const Tuning& tuning,
                                 bool show_progress, ControlLevels* measured = nullptr);

// What report and plot start from: the control measured, the threshold with
// the noise floor's warnings (printed on standard error), and the sources.
// The control is read once, by the filter's scan, except for "auto", which
// needs the floor before the scan.
struct Analysis {
  ControlLevels measured;
  Threshold threshold;
  Tuning tuning;  // as given to the filter
  std::vector<int> sources;
};
Analysis Analyse(frameserver::ScriptEnvironment& env, const Inputs& inputs, const Tuning& tuning,
                 const ThresholdChoice& choice, bool show_progress);

}  // namespace cli
