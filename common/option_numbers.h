// Numbers as the command's options take them: written in decimal (no hex,
// no octal, no "inf" or "nan"), finite, and within the range that the
// arithmetic after them holds. Each parser throws std::invalid_argument with
// a line that says what the option takes.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace cli::common {

// The most seconds that an offset may be, either way, and that a pause may last.
constexpr double kMostOptionSeconds = 86400;

// The length of the decimal number at the start of `text`: an optional
// sign, digits with at most one point among them, and an optional exponent
// (e5, E-3); 0 where none starts there.
size_t DecimalLength(const std::string& text);

// Seconds written in decimal, from -kMostOptionSeconds to kMostOptionSeconds
// (negative ones are for the filter or the caller to judge).
double ParseSeconds(const std::string& text);

// A whole number written in decimal (a leading 0 is not octal), from
// `least` to `most`.
int ParseWholeNumber(const std::string& text, int least, int most);

}  // namespace cli::common
