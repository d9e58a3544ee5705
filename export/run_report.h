// The report of a run: where the output switches, with the files, the
// filter's settings and the threshold they were found with.
#pragma once

#include <vector>

#include "analysis/control_levels.h"
#include "analysis/filter_call.h"
#include "analysis/shot_plan.h"
#include "analysis/threshold.h"
#include "export/switch_report.h"
#include "timeline/inputs.h"

namespace cli::exports {

// The report of those sources: clip1's frame rate, the files, the settings
// and the threshold.
SwitchReport ReportOf(const timeline::Inputs& inputs, const std::vector<int>& sources, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold);
// The report of a shot plan: its cameras, and the filter's switches it passed over.
SwitchReport ReportOf(const timeline::Inputs& inputs, const analysis::ShotPlan& plan, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold);

// Adds the measured control's quiet stretches, by the filter's rules for the
// tuning as given to it, at the report's frame rate.
void AddQuietStretches(SwitchReport& report, const analysis::ControlLevels& measured, const analysis::Tuning& tuning);

}  // namespace cli::exports
