#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "analysis/analysis.h"
#include "analysis/run_shots.h"
#include "app/allocator_settings.h"
#include "app/commands.h"
#include "app/report_format.h"
#include "common/counted.h"
#include "common/lowercase.h"
#include "common/progress.h"
#include "export/editor_project.h"
#include "export/export_formats.h"
#include "export/run_report.h"
#include "index/index_cache.h"
#include "output/output_file.h"
#include "output/output_stream.h"

namespace cli::app {
namespace {

// The report in that format; a project for an editor first warns of each camera that a cut opens before
// its file starts.
std::string Written(const exports::ExportFormat& format, const timeline::Inputs& inputs,
                    const exports::SwitchReport& report) {
  if (format.from_report) return format.from_report(report);
  const exports::EditorProject project = exports::ProjectOf(inputs, report);
  exports::WarnOfEarlyCuts(project);
  return format.from_project(project);
}

}  // namespace

void RunReport(const ReportOptions& options) {
  const exports::ExportFormat& format = FormatFor(options);
  index::ShowIndexingProgress(common::ProgressWanted(options.common.quiet));
  timeline::InputOptions inputs_options = options.common.inputs;
  inputs_options.pictures_unread = true;  // the analysis decodes no picture
  ReturnLargeBlocksWhenFreed();
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const timeline::Inputs& inputs = session.inputs;
  const bool to_file = !options.output.empty() && options.output != "-";
  output::OutputFile output(to_file ? options.output : "-", inputs.paths);
  const bool progress = common::ProgressWanted(options.common.quiet);
  const analysis::Analysis analysis =
      analysis::Analyse(env, inputs, options.common.tuning, options.common.threshold, progress);
  // The shots as a render shows them, with the filter's switches passed over.
  const analysis::ShotPlan shots = analysis::ShotsOf(analysis, inputs, options.common.min_shot);
  exports::SwitchReport report = exports::ReportOf(inputs, shots, analysis.tuning, analysis.threshold);
  exports::AddQuietStretches(report, analysis.measured, analysis.tuning);
  const std::string text = Written(format, inputs, report);
  // Standard output is checked as a file is: a report lost there fails the command.
  output.Write([&](output::OutputStream& out) { out.Write(text.data(), text.size()); });
  if (to_file && !options.common.quiet)
    std::fprintf(stderr, "wrote %s (%s, %s)\n", options.output.c_str(), format.name,
                 common::Counted(static_cast<int64_t>(report.switch_points.size()), "switch point").c_str());
}

}  // namespace cli::app
