// HH:MM:SS.mmm, the command's clock form of a time in its messages and reports.
#pragma once

#include <cstdint>
#include <string>

namespace cli::common {

// A time in seconds, rounded to the nearest millisecond; a negative time is
// 00:00:00.000. Hours go on past 99 rather than wrapping.
std::string ClockTime(double seconds);

// A time in whole milliseconds, as it is: the fields of a negative one keep
// their signs.
std::string ClockTimeOfMilliseconds(int64_t milliseconds);

}  // namespace cli::common
