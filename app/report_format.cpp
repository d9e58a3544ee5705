/*
 * Looks the format up in the list ExportFormats() returns and hands back a reference to one of its
 * entries. RunReport calls it first, so an unknown name or extension throws before the inputs are
 * opened.
 */
#include "app/report_format.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/lowercase.h"
#include "export/export_formats.h"

namespace cli::app {

const exports::ExportFormat& FormatFor(const ReportOptions& options) {
  const std::vector<const exports::ExportFormat*>& formats = exports::ExportFormats();
  if (!options.format.empty()) {
    for (const exports::ExportFormat* f : formats)
      if (options.format == f->name) return *f;
    throw std::invalid_argument("unknown report format " + options.format);
  }
  // With no file name to go by, the list's first entry is the default, so its order matters.
  if (options.output.empty() || options.output == "-") return *formats.front();
  const std::string extension = common::LowercaseExtension(options.output);
  for (const exports::ExportFormat* f : formats)
    if (std::find(f->extensions.begin(), f->extensions.end(), extension) != f->extensions.end()) return *f;
  throw std::invalid_argument(options.output + ": the report's format is not known from its extension (" +
                              exports::ExportExtensions() + "); give --format");
}

}  // namespace cli::app
