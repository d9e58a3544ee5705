/*
 * Rounds to whole milliseconds before splitting into fields, so that a carry reaches all of them:
 * 59.9996 seconds becomes 60000 ms and prints as 00:01:00.000.
 */
#include "common/clock_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli::common {

std::string ClockTime(double seconds) { return ClockTimeOfMilliseconds(std::llround(std::max(seconds, 0.0) * 1000)); }

std::string ClockTimeOfMilliseconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace cli::common
