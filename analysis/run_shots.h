// The shot plan of a run: the filter's sources against the cameras' pictures
// on the timeline and the control's levels, with the shortest shot asked for.
#pragma once

#include "analysis/analysis.h"
#include "analysis/shot_plan.h"
#include "timeline/inputs.h"

namespace cli::analysis {

// The default shortest shot, in seconds.
constexpr double kDefaultMinShotSeconds = 1.0;

// `min_shot_seconds` at the output's rate; 0 for none.
ShotPlan ShotsOf(const Analysis& analysis, const timeline::Inputs& inputs, double min_shot_seconds);

}  // namespace cli::analysis
