/*
 * Turns the text of a threshold option into a plevel, a whole-number level, and into words for
 * messages. ParsePlevel and ParseThreshold check the text and record in a ThresholdChoice which
 * form was given, keeping a dBFS value unrounded. ResolveThreshold then turns that choice into a
 * plevel and collects warnings about what rounding did to it. Describe words the result together
 * with where it came from.
 */
#include "cli/threshold.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace cli {
namespace {

constexpr double kFullScale = 128;
constexpr double kMostRoundingDb = 1;  // a larger shift from rounding is worth a warning

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blank text needs its own return, because substr throws when it starts at npos.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Level 128 is 0 dBFS, and level 2 is 20 * log10(2 / 128), about -36.1. Zero has no logarithm, so
// it gives minus infinity.
double DbfsOfLevel(double level) {
  return level <= 0 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(level / kFullScale);
}

int PlevelOfDbfs(double dbfs) {
  // The nearest whole level: -36 dB is 128 * 10^-1.8, about 2.03, so 2. The limit below is applied
  // before the cast, since casting a double beyond int's range is undefined.
  const double level = std::round(kFullScale * std::pow(10.0, dbfs / 20));
  return level > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(level);
}

std::string FormatDbfs(double dbfs) {
  return std::isinf(dbfs) && dbfs < 0 ? "-inf dBFS" : Printed("%.1f dBFS", dbfs);
}

std::string DescribePlevel(int plevel) { return "plevel " + std::to_string(plevel) + " (" + FormatDbfs(DbfsOfLevel(plevel)) + ")"; }

ThresholdChoice ParsePlevel(const std::string& text) {
  const std::string given = Trimmed(text);
  const std::string rule = text + " is not a whole number from 0 to " + std::to_string(kMaxPlevel) +
                           " (--threshold takes dBFS, e.g. --threshold -36dB)";
  // Digits alone are taken, so signs and points are refused. The limit of three characters keeps
  // atoi within int, and it also refuses "0002".
  if (given.empty() || given.size() > 3 || given.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(rule);
  const int plevel = std::atoi(given.c_str());
  if (plevel > kMaxPlevel) throw std::invalid_argument(rule);
  ThresholdChoice choice;
  choice.kind = ThresholdChoice::Kind::kPlevel;
  choice.plevel = plevel;
  return choice;
}

ThresholdChoice ParseThreshold(const std::string& text) {
  const std::string given = Trimmed(text);
  const std::string rule = text + " is not a level in dBFS, such as -36dB";
  // strtod sets errno on a range error but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const double dbfs = std::strtod(given.c_str(), &end);
  // strtod also reads "inf" and "nan", which isfinite turns away.
  if (end == given.c_str() || errno == ERANGE || !std::isfinite(dbfs)) throw std::invalid_argument(rule);
  // Whatever follows the number is the unit: "-36 dB" leaves " dB", which becomes "db". A bare
  // number is dBFS too.
  const std::string unit = Lower(Trimmed(end));
  if (!unit.empty() && unit != "db" && unit != "dbfs") throw std::invalid_argument(rule);
  // The rounded level is compared, so a value slightly above the limit that rounds down to it is
  // still taken.
  if (PlevelOfDbfs(dbfs) > kMaxPlevel)
    throw std::invalid_argument(text + " is above " + DescribePlevel(kMaxPlevel) +
                                ", the highest threshold the filter takes");
  ThresholdChoice choice;
  choice.kind = ThresholdChoice::Kind::kDbfs;
  choice.dbfs = dbfs;
  return choice;
}

std::string Threshold::Describe() const {
  switch (choice.kind) {
    case ThresholdChoice::Kind::kPlevel: return DescribePlevel(plevel) + " from --plevel";
    case ThresholdChoice::Kind::kDbfs: return DescribePlevel(plevel) + Printed(" from --threshold %gdB", choice.dbfs);
    case ThresholdChoice::Kind::kDefault: break;
  }
  return DescribePlevel(plevel) + ", the default";
}

Threshold ResolveThreshold(const ThresholdChoice& choice) {
  Threshold threshold;
  threshold.choice = choice;
  if (choice.kind == ThresholdChoice::Kind::kPlevel) threshold.plevel = choice.plevel;
  // A plevel is used as given, and the default keeps the value Threshold starts with. Only a dBFS
  // choice is rounded, so only it can warn.
  if (choice.kind != ThresholdChoice::Kind::kDbfs) return threshold;

  threshold.plevel = PlevelOfDbfs(choice.dbfs);
  const std::string asked = Printed("--threshold %gdB", choice.dbfs);
  // -50 dB is level 0.4, which rounds to 0. This returns early because level 0 is minus infinity
  // in dBFS and would make the shift below infinite.
  if (threshold.plevel == 0) {
    threshold.warnings.push_back(asked + " is below half of " + DescribePlevel(1) +
                                 ": it becomes plevel 0, at which only digital silence is quiet");
    return threshold;
  }
  // Low levels lie far apart in decibels: -40 dB is level 1.28, which becomes 1, or -42.1 dBFS.
  // That is 2.1 dB lower and so gets a warning.
  const double shift = DbfsOfLevel(threshold.plevel) - choice.dbfs;
  if (std::fabs(shift) > kMostRoundingDb)
    threshold.warnings.push_back(asked + " becomes " + DescribePlevel(threshold.plevel) + ", " +
                                 Printed("%.1f dB ", std::fabs(shift)) + (shift > 0 ? "higher" : "lower") +
                                 ": a plevel step there is " +
                                 Printed("%.1f dB", DbfsOfLevel(threshold.plevel + 1) - DbfsOfLevel(threshold.plevel)));
  return threshold;
}

}  // namespace cli
