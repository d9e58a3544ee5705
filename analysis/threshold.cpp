/*
 * Turns the user's threshold text into the plevel and gain the control is measured with, and words
 * the warnings about it. ParsePlevel and ParseThreshold check the text and yield a
 * ThresholdChoice; ResolveThreshold combines that with the noise floor into a Threshold.
 * NeverLoudWarning comes later, as it also needs the loudest frame measured under that threshold.
 * Throughout, NaN stands for a floor that was not measured and minus infinity for digital silence,
 * so the two are tested separately.
 */
#include "analysis/threshold.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "common/lowercase.h"
#include "common/option_numbers.h"

namespace cli::analysis {
namespace {

constexpr double kFullScale = 128;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blank text has to leave here: substr from npos would throw std::out_of_range.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `format` must take exactly one double; output beyond 63 characters is cut off.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

ThresholdChoice Choice(ThresholdChoice::Kind kind) {
  ThresholdChoice choice;
  choice.kind = kind;
  return choice;
}

// The threshold "auto" sets: kAutoMarginDb above the floor.
double AutoDbfs(double noise_floor_dbfs) { return noise_floor_dbfs + kAutoMarginDb; }

// A --threshold text at or above `dbfs`, in whole decibels.
std::string ThresholdTextAbove(double dbfs) { return Printed("%.0fdB", std::ceil(dbfs)); }

// Measured at a gain that puts `dbfs` on kGainedPlevel.
void MeetExactly(Threshold& threshold, double dbfs) {
  // For -50 dB, level 8 lies at -24.1 dBFS, so the gain is +25.9 dB. Threshold::dbfs() subtracts
  // that gain again and returns -50.
  threshold.plevel = kGainedPlevel;
  threshold.gain_db = DbfsOfLevel(kGainedPlevel) - dbfs;
}

// A floor this loud is more likely quiet speech than room noise.
constexpr double kLoudFloorDbfs = -35;

std::string NearFloorWarning(double noise_floor_dbfs, const Threshold& threshold) {
  const double margin = threshold.dbfs() - noise_floor_dbfs;
  // NaN arises when the floor was not measured, or when floor and threshold are both minus
  // infinity. It needs its own test, since comparing NaN with kNearFloorDb is false and would let
  // the warning through.
  if (std::isnan(margin) || margin >= kNearFloorDb) return "";
  const std::string where = margin < 0 ? " is above " : Printed(" is within %g dB of ", kNearFloorDb);
  std::string warning = NoiseFloorText(noise_floor_dbfs) + where + threshold.Level() + ": pauses may be missed";
  if (!std::isinf(noise_floor_dbfs) && AutoDbfs(noise_floor_dbfs) > threshold.dbfs())
    warning += "; try --threshold " + ThresholdTextAbove(AutoDbfs(noise_floor_dbfs));
  return warning;
}

}  // namespace

double DbfsOfLevel(double level) {
  return level <= 0 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(level / kFullScale);
}

int PlevelOfDbfs(double dbfs) {
  // -36 dB gives 128 × 0.01585 = 2.03, so plevel 2. The result is capped because casting a double
  // beyond int's range is undefined.
  const double level = std::round(kFullScale * std::pow(10.0, dbfs / 20));
  return level > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(level);
}

std::string FormatDbfs(double dbfs) {
  return std::isinf(dbfs) && dbfs < 0 ? "-inf dBFS" : Printed("%.1f dBFS", dbfs);
}

std::string NoiseFloorText(double dbfs) {
  return std::isinf(dbfs) && dbfs < 0 ? "no noise floor (digital silence)" : "noise floor " + FormatDbfs(dbfs);
}

std::string DescribePlevel(int plevel) {
  return "plevel " + std::to_string(plevel) + " (" + FormatDbfs(DbfsOfLevel(plevel)) + ")";
}

ThresholdChoice ParsePlevel(const std::string& text) {
  const std::string given = Trimmed(text);
  if (common::Lowercase(given) == "auto") return Choice(ThresholdChoice::Kind::kAuto);
  const std::string rule = text + " is not a whole number from 0 to " + std::to_string(kMaxPlevel) +
                           " or auto (--threshold takes dBFS, e.g. --threshold -36dB)";
  // Digits only, so signs and decimals are refused, and at most three of them, so atoi cannot
  // overflow; 101 to 999 are left to the range test below.
  if (given.empty() || given.size() > 3 || given.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(rule);
  ThresholdChoice choice = Choice(ThresholdChoice::Kind::kPlevel);
  choice.plevel = std::atoi(given.c_str());
  if (choice.plevel > kMaxPlevel) throw std::invalid_argument(rule);
  return choice;
}

ThresholdChoice ParseThreshold(const std::string& text) {
  const std::string given = Trimmed(text);
  if (common::Lowercase(given) == "auto") return Choice(ThresholdChoice::Kind::kAuto);
  const std::string rule = text + " is not a level in dBFS, such as -36dB, or auto";
  // Decimal only: strtod alone would read "-0x20dB" as hex, 0x20db.
  const size_t number = common::DecimalLength(given);
  if (number == 0) throw std::invalid_argument(rule);
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const double dbfs = std::strtod(given.substr(0, number).c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(dbfs)) throw std::invalid_argument(rule);
  const std::string unit = common::Lowercase(Trimmed(given.substr(number)));
  if (!unit.empty() && unit != "db" && unit != "dbfs") throw std::invalid_argument(rule);
  // Compared after rounding to a plevel: -2 dB gives 101.7, hence 102, and is refused where
  // kMaxPlevel is 100.
  if (PlevelOfDbfs(dbfs) > kMaxPlevel)
    throw std::invalid_argument(text + " is above " + DescribePlevel(kMaxPlevel) +
                                ", the highest threshold the filter takes");
  ThresholdChoice choice = Choice(ThresholdChoice::Kind::kDbfs);
  choice.dbfs = dbfs;
  return choice;
}

double Threshold::gain() const { return std::pow(10.0, gain_db / 20); }

std::string Threshold::Level() const {
  if (!gained()) return DescribePlevel(plevel);
  return FormatDbfs(dbfs()) + " (plevel " + std::to_string(plevel) + Printed(" at a gain of %+.1f dB)", gain_db);
}

std::string Threshold::Describe() const {
  switch (choice.kind) {
    case ThresholdChoice::Kind::kPlevel: return Level() + " from --plevel";
    case ThresholdChoice::Kind::kDbfs: return Level() + Printed(" from --threshold %gdB", choice.dbfs);
    case ThresholdChoice::Kind::kAuto:
      // The margin is worked out rather than printed as kAutoMarginDb, because the cap at
      // kMaxPlevel can leave less.
      return Level() + " picked by auto, " +
             (std::isinf(noise_floor_dbfs) ? std::string("over digital silence")
                                           : Printed("%.1f dB above the noise floor", dbfs() - noise_floor_dbfs));
    case ThresholdChoice::Kind::kDefault: break;
  }
  return DescribePlevel(plevel) + ", the default";
}

std::string NeverLoudWarning(const Threshold& threshold, int loudest_level, double loudest_dbfs) {
  if (loudest_level > threshold.plevel) return "";
  // No threshold can make a silent control loud, so nothing is suggested.
  if (std::isinf(loudest_dbfs)) return "the control is digital silence throughout: no pause is found";
  const std::string warning = "the control is never louder than " + threshold.Level() + ", its loudest frame " +
                              FormatDbfs(loudest_dbfs) + ": every frame counts as quiet, so no pause is found";
  const bool automatic = threshold.choice.kind == ThresholdChoice::Kind::kAuto;
  const double floor = threshold.noise_floor_dbfs;
  // Auto over digital silence takes plevel 1: loud above it, as the filter rounds levels up.
  const double automatic_dbfs = std::isinf(floor) ? DbfsOfLevel(1) : AutoDbfs(floor);
  // Auto is suggested only if it would leave the loudest frame loud: a floor of -60 puts it at
  // -54, which helps if that frame is at -50. Otherwise the advice is a level under the frame,
  // such as -49dB for -47.3.
  if (!automatic && !std::isnan(floor) && automatic_dbfs < loudest_dbfs) return warning + "; try --threshold auto";
  // Any threshold in dBFS below the loudest frame finds it loud, however low: a whole decibel under it.
  return warning + "; try --threshold " + Printed("%.0fdB", std::floor(loudest_dbfs) - 1);
}

Threshold ResolveThreshold(const ThresholdChoice& choice, double noise_floor_dbfs) {
  Threshold threshold;
  threshold.choice = choice;
  threshold.noise_floor_dbfs = noise_floor_dbfs;
  // Drops empty strings, so a check that found nothing can be passed straight in.
  auto warn = [&](const std::string& warning) {
    if (!warning.empty()) threshold.warnings.push_back(warning);
  };
  switch (choice.kind) {
    case ThresholdChoice::Kind::kDefault: threshold.plevel = kDefaultPlevel; break;
    case ThresholdChoice::Kind::kPlevel: threshold.plevel = choice.plevel; break;
    case ThresholdChoice::Kind::kDbfs: MeetExactly(threshold, choice.dbfs); break;
    case ThresholdChoice::Kind::kAuto:
      // Tested first, since a NaN floor would pass the isinf test below and end up as a NaN gain.
      if (std::isnan(noise_floor_dbfs)) throw std::logic_error("auto threshold without a noise floor");
      // Silence plus a margin is still minus infinity, which MeetExactly would turn into an
      // infinite gain. A finite floor gets the margin, capped at the level of kMaxPlevel.
      if (std::isinf(noise_floor_dbfs))
        threshold.plevel = 1;
      else
        MeetExactly(threshold, std::min(AutoDbfs(noise_floor_dbfs), DbfsOfLevel(kMaxPlevel)));
      if (noise_floor_dbfs > kLoudFloorDbfs)
        warn("noise floor " + FormatDbfs(noise_floor_dbfs) +
             " is loud for room noise: where the control has few pauses, auto may take quiet speech for them; "
             "check the plot");
      break;
  }
  // Has to follow the switch, as the margin is taken from the plevel and gain set there. Uncapped
  // auto sits kAutoMarginDb above the floor, beyond kNearFloorDb, and so draws no warning here.
  warn(NearFloorWarning(noise_floor_dbfs, threshold));
  return threshold;
}

}  // namespace cli::analysis
