// Why each cut falls where it does: the pause behind each switch, and the
// quiet stretches too short to be pauses, in the text and JSON reports.
#pragma once

#include <string>

#include "export/switch_report.h"

namespace cli::exports {

// The pause that made the switch at `frame`; null where none did.
const analysis::QuietStretch* PauseAt(const SwitchReport& report, int frame);

// One line for each switch and each short quiet stretch, in time order:
// "switch at 00:00:02.960 (frame 74): pause 00:00:02.000-00:00:04.400, 2.40 s, loudest -52.3 dBFS",
// "quiet 00:00:12.000-00:00:13.100, 1.10 s: 0.94 s short of --psec 2". "" where the report has neither.
std::string PauseLines(const SwitchReport& report);

// The JSON members "switches" (each switch point's frame, time and pause;
// null where none is known) and "short_quiet", each after a comma, to follow
// the report's other members.
std::string PauseMembersJson(const SwitchReport& report);

}  // namespace cli::exports
