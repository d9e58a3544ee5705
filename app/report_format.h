// The format a report is written in: named by --format, else by the
// output's extension, else text.
#pragma once

#include "app/commands.h"
#include "export/export_format.h"

namespace cli::app {

// Throws std::invalid_argument for a format not known.
const exports::ExportFormat& FormatFor(const ReportOptions& options);

}  // namespace cli::app
