// A Kdenlive project (the document of Kdenlive 22.12, which later versions
// open too): both cameras and a separate control file in its bin, the cuts
// on one video track, the output's sound on the first audio track and the
// control, muted, lined up on the second, and a guide at each switch named
// with the pause behind it. A conversation's: every camera and microphone
// file in the bin, the cuts over all its cameras, and each microphone lined
// up on an audio track of its own.
#pragma once

#include <string>

#include "export/editor_project.h"
#include "export/export_format.h"

namespace cli::exports {

// Throws std::runtime_error for a file name the document cannot carry.
std::string FormatKdenlive(const EditorProject& project);
extern const ExportFormat kKdenliveExport;

}  // namespace cli::exports
