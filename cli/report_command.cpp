/*
 * Measures the control, settles the threshold from that, lets the filter choose a source for each
 * frame with it, and prints the outcome to standard output in the format asked for.
 */
#include <cstdio>
#include <stdexcept>

#include "cli/analysis.h"
#include "cli/commands.h"
#include "cli/progress.h"

namespace cli {

void RunReport(const ReportOptions& options) {
  // Checked first, so that a mistyped format fails before the inputs are opened and scanned.
  if (options.format != "text" && options.format != "json" && options.format != "edl")
    throw std::invalid_argument("unknown report format " + options.format);
  Session session(options.common.plugin, options.common.inputs);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  const bool progress = ProgressWanted(options.common.quiet);
  const ControlLevels measured = MeasureControl(inputs.control, &env, progress);
  // The threshold goes two ways: into the tuning the filter runs with, and into the report itself.
  const Threshold threshold = ThresholdFor(options.common.threshold, &measured);
  const Tuning tuning = WithThreshold(options.common.tuning, threshold);
  const std::vector<int> sources = SourcesPerFrame(env, inputs, tuning, progress);
  const SwitchReport report = ReportOf(inputs, sources, tuning, threshold);
  const std::string text = options.format == "json"  ? FormatJson(report)
                           : options.format == "edl" ? FormatEdl(report)
                                                     : FormatText(report);
  std::fputs(text.c_str(), stdout);
}

}  // namespace cli
