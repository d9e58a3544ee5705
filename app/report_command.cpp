#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "analysis/analysis.h"
#include "app/allocator_settings.h"
#include "app/commands.h"
#include "common/counted.h"
#include "common/lowercase.h"
#include "common/progress.h"
#include "export/editor_exports.h"
#include "export/run_report.h"
#include "index/index_cache.h"
#include "output/output_file.h"
#include "output/output_stream.h"

namespace cli {
namespace {

struct ReportFormat {
  const char* name;
  const char* extension;
  std::string (*format)(const SwitchReport& report, const EditorProject& project);
  bool for_editor;  // made from the project: the files as they are and where they are placed
};

const ReportFormat kFormats[] = {
    {"text", ".txt", [](const SwitchReport& r, const EditorProject&) { return FormatText(r); }, false},
    {"json", ".json", [](const SwitchReport& r, const EditorProject&) { return FormatJson(r); }, false},
    {"edl", ".edl", [](const SwitchReport&, const EditorProject& p) { return FormatEdl(p); }, true},
    {"fcpxml", ".fcpxml", [](const SwitchReport&, const EditorProject& p) { return FormatFcpxml(p); }, true},
    {"xmeml", ".xml", [](const SwitchReport&, const EditorProject& p) { return FormatXmeml(p); }, true},
    {"mlt", ".mlt", [](const SwitchReport&, const EditorProject& p) { return FormatMlt(p); }, true},
    {"otio", ".otio", [](const SwitchReport&, const EditorProject& p) { return FormatOtio(p); }, true},
};

// The format named by --format, else by the output's extension, else text.
const ReportFormat& FormatFor(const ReportOptions& options) {
  if (!options.format.empty()) {
    for (const ReportFormat& f : kFormats)
      if (options.format == f.name) return f;
    throw std::invalid_argument("unknown report format " + options.format);
  }
  if (options.output.empty() || options.output == "-") return kFormats[0];
  const std::string extension = LowercaseExtension(options.output);
  for (const ReportFormat& f : kFormats)
    if (extension == f.extension) return f;
  throw std::invalid_argument(options.output +
                              ": the report's format is not known from its extension (.txt, .json, .edl, .fcpxml, "
                              ".xml, .mlt, .otio); give --format");
}


}  // namespace

std::vector<std::string> ReportFormatNames() {
  std::vector<std::string> names;
  for (const ReportFormat& f : kFormats) names.push_back(f.name);
  return names;
}

void RunReport(const ReportOptions& options) {
  const ReportFormat& format = FormatFor(options);
  ShowIndexingProgress(ProgressWanted(options.common.quiet));
  InputOptions inputs_options = options.common.inputs;
  inputs_options.pictures_unread = true;  // the analysis decodes no picture
  ReturnLargeBlocksWhenFreed();
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  const bool to_file = !options.output.empty() && options.output != "-";
  std::unique_ptr<OutputFile> output(to_file ? new OutputFile(options.output, inputs.paths) : nullptr);
  const bool progress = ProgressWanted(options.common.quiet);
  const Analysis analysis = Analyse(env, inputs, options.common.tuning, options.common.threshold, progress);
  const SwitchReport report = ReportOf(inputs, analysis.sources, analysis.tuning, analysis.threshold);
  EditorProject project;
  if (format.for_editor) {
    project = ProjectOf(inputs, report);
    WarnOfEarlyCuts(project);
  }
  const std::string text = format.format(report, project);
  if (!output) {
    std::fputs(text.c_str(), stdout);
    return;
  }
  output->Write([&](OutputStream& out) { out.Write(text.data(), text.size()); });
  if (!options.common.quiet)
    std::fprintf(stderr, "wrote %s (%s, %s)\n", options.output.c_str(), format.name,
                 Counted(static_cast<int64_t>(report.switch_points.size()), "switch point").c_str());
}

}  // namespace cli
