// What the plot draws of a run: the control's levels beside the switches.
#pragma once

#include <vector>

#include "analysis/control_levels.h"
#include "analysis/filter_call.h"
#include "export/switch_report.h"
#include "plot/timeline_plot.h"
#include "timeline/inputs.h"

namespace cli::plot {

// The timeline of a report: the control's levels, the sources, the switch
// points, and the quiet threshold and pause length as the filter used them.
Timeline TimelineOf(const timeline::Inputs& inputs, const analysis::Tuning& tuning,
                    const analysis::ControlLevels& measured, const std::vector<int>& sources,
                    const exports::SwitchReport& report);

}  // namespace cli::plot
