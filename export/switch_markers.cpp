/*
 * Makes one marker per switch point, in the report's order, named by the pause PauseAt finds at
 * its frame: 2.4 seconds of quiet give "pause 2.4 s".
 */
#include "export/switch_markers.h"

#include <cstdio>

#include "export/pause_details.h"

namespace cli::exports {

std::vector<SwitchMarker> SwitchMarkers(const SwitchReport& report) {
  std::vector<SwitchMarker> markers;
  for (int frame : report.switch_points) {
    std::string name = "switch";
    if (const analysis::QuietStretch* pause = PauseAt(report, frame)) {
      char text[48];
      std::snprintf(text, sizeof text, "pause %.1f s", pause->seconds());
      name = text;
    }
    markers.push_back({frame, name});
  }
  return markers;
}

}  // namespace cli::exports
