// Every format the report is written in, in the order --help names them;
// the first, text, is the one written where nothing chooses another.
#pragma once

#include <string>
#include <vector>

#include "export/export_format.h"

namespace cli::exports {

const std::vector<const ExportFormat*>& ExportFormats();

// Every format's extensions in that order, as messages list them:
// ".txt, .json, .edl".
std::string ExportExtensions();

}  // namespace cli::exports
