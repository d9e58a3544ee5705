/*
 * Checks an option's spelling in full before strtod or strtoll converts it, since those skip
 * leading spaces and stop silently at trailing text, and strtod also takes hex, inf and nan. Both
 * parsers throw std::invalid_argument with the text in the message.
 */
#include "common/option_numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace cli::common {
namespace {

size_t DigitsAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return end - at;
}

// "0x10", "" and "2s" as the message quotes them.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Measures the longest decimal number at the start of the text, 0 for none: "2s" gives 1 and
// "1.5e3" gives 5.
size_t DecimalLength(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t whole = DigitsAt(text, at);
  at += whole;
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = DigitsAt(text, at + 1);
    // The point counts only with a digit on at least one side: "5." and ".5" pass, a lone "." does
    // not.
    if (whole + fraction > 0) at += 1 + fraction;
  }
  if (whole + fraction == 0) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const size_t digits = DigitsAt(text, exponent);
    // An exponent without digits is left out: "2e+" gives 1, so ParseSeconds refuses the text as
    // longer than its number.
    if (digits > 0) at = exponent + digits;
  }
  return at;
}

double ParseSeconds(const std::string& text) {
  if (text.empty() || DecimalLength(text) != text.size())
    throw std::invalid_argument(Quoted(text) + " is not a number of seconds: give a decimal number such as 2 or 0.5");
  const double seconds = std::strtod(text.c_str(), nullptr);
  // Also catches overflow: 1e999 is well spelled, but strtod returns infinity for it.
  if (!(std::fabs(seconds) <= kMostOptionSeconds)) {
    char line[128];
    std::snprintf(line, sizeof line, " is more seconds than a day: give %g to %g", -kMostOptionSeconds,
                  kMostOptionSeconds);
    throw std::invalid_argument(text + line);
  }
  return seconds;
}

int ParseWholeNumber(const std::string& text, int least, int most) {
  std::string rule = Quoted(text) + " is not a whole number";
  if (least > INT_MIN)
    rule += " from " + std::to_string(least) + (most == INT_MAX ? " up" : " to " + std::to_string(most));
  const size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (text.size() == sign || DigitsAt(text, sign) != text.size() - sign) throw std::invalid_argument(rule);
  // strtoll leaves errno alone on success, so an old ERANGE would refuse a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < least || value > most) throw std::invalid_argument(rule);
  return static_cast<int>(value);
}

}  // namespace cli::common
