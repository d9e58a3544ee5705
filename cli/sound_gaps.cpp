/*
 * Words the warning for a gap, with both ends as clock times.
 */
#include "cli/sound_gaps.h"

namespace cli {

std::string SoundGapWarning(const std::string& path, const TimeStretch& gap) {
  return path + ": no sound from " + ClockTime(gap.start) + " to " + ClockTime(gap.end) +
         " in its timestamps; it is silent there";
}

}  // namespace cli
