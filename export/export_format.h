// What the report command knows of one format it writes: the name --format
// takes, the extensions of an output that choose it, its words in --help,
// and its writer. Each format's own file defines its descriptor beside its
// writer; export_formats.h lists them.
#pragma once

#include <string>
#include <vector>

namespace cli::exports {

struct SwitchReport;
struct EditorProject;

struct ExportFormat {
  const char* name;                     // as --format takes it
  std::vector<std::string> extensions;  // with the dot, in lower case: ".xml"
  const char* description;              // one line for --help: "Final Cut Pro multicam"
  // The writer: exactly one is set. A format written from the project is
  // the only kind for which the command describes the files for an editor.
  std::string (*from_report)(const SwitchReport& report);
  std::string (*from_project)(const EditorProject& project);
};

}  // namespace cli::exports
