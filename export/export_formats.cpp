/*
 * Gathers the descriptors defined beside each writer into one ordered table, from which the
 * extension list is derived.
 */
#include "export/export_formats.h"

#include "export/editor_exports.h"
#include "export/export_kdenlive.h"
#include "export/switch_report.h"

namespace cli::exports {

const std::vector<const ExportFormat*>& ExportFormats() {
  // Stores addresses alone, so building it on the first call is sound even before those globals
  // are constructed.
  static const std::vector<const ExportFormat*> formats = {&kTextExport,     &kJsonExport,  &kEdlExport,
                                                           &kFcpxmlExport,   &kXmemlExport, &kMltExport,
                                                           &kKdenliveExport, &kOtioExport};
  return formats;
}

// Reads the descriptors' vectors, so it must not run during static initialization.
std::string ExportExtensions() {
  std::string list;
  for (const ExportFormat* format : ExportFormats())
    for (const std::string& extension : format->extensions) list += (list.empty() ? "" : ", ") + extension;
  return list;
}

}  // namespace cli::exports
