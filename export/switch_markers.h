// A marker for each switch the output takes, named by the pause behind it,
// so that an editor sees on the timeline why each cut falls where it does.
#pragma once

#include <string>
#include <vector>

#include "export/switch_report.h"

namespace cli::exports {

struct SwitchMarker {
  int frame = 0;     // the switch: the first frame of the shot it starts
  std::string name;  // "pause 2.3 s" (the pause's length), or "switch" where no pause is known
};

// One marker per switch point, in frame order.
std::vector<SwitchMarker> SwitchMarkers(const SwitchReport& report);

}  // namespace cli::exports
