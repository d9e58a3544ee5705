// The quiet threshold in the units people use. The filter takes an integer
// plevel on its mean-amplitude scale, where 128 is full scale; the command
// also takes it in dBFS of mean amplitude (0 dB = full scale), as
// plevel = round(128 × 10^(dB / 20)). A threshold in dBFS is met exactly
// rather than rounded to the scale's steps: the control is measured at a
// gain that puts it on the step kGainedPlevel, so that a frame is quiet
// exactly when its mean amplitude is at or below the threshold, however
// far below plevel 1 (-42.1 dBFS) it lies.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "filter/script_function.h"

namespace cli::analysis {

// The filter's own default and highest plevel, as the whole numbers the command takes.
constexpr int kDefaultPlevel = static_cast<int>(varnello::kDefaultPlevel);
constexpr int kMaxPlevel = static_cast<int>(varnello::kMaxPlevel);
constexpr double kAutoMarginDb = 6;  // how far above the noise floor "auto" sets the threshold
constexpr double kNearFloorDb = 3;   // a threshold nearer the noise floor than this may miss pauses
// The plevel a threshold in dBFS is given to the filter as, at its gain: a
// step 24 dB below full scale, so that a frame's peaks clip only beyond 16
// times its mean (frames that loud are loud anyway), and the samples stay
// thousands of units above the step, for a level exact to well under 0.01 dB.
constexpr int kGainedPlevel = 8;

// 20 log10(level / 128); minus infinity for 0.
double DbfsOfLevel(double level);

// round(128 × 10^(dbfs / 20)), for any dbfs (it may exceed kMaxPlevel).
int PlevelOfDbfs(double dbfs);

// "-36.1 dBFS", or "-inf dBFS" for digital silence.
std::string FormatDbfs(double dbfs);

// "noise floor -37.0 dBFS", or "no noise floor (digital silence)" where
// the quietest frames are silent.
std::string NoiseFloorText(double dbfs);

// "plevel 2 (-36.1 dBFS)".
std::string DescribePlevel(int plevel);

// What the user asked for with --plevel or --threshold.
struct ThresholdChoice {
  enum class Kind { kDefault, kPlevel, kDbfs, kAuto };
  Kind kind = Kind::kDefault;
  int plevel = kDefaultPlevel;  // kPlevel: as given
  double dbfs = 0;              // kDbfs: as given
};

// "--plevel" text: a whole number from 0 to 100, or "auto". Throws std::invalid_argument
// with what is wrong, to follow the option's name.
ThresholdChoice ParsePlevel(const std::string& text);

// "--threshold" text: dBFS, "-36dB", "-36 dBFS" or "-36", at most the dB of
// plevel 100; or "auto". Throws std::invalid_argument as ParsePlevel does.
ThresholdChoice ParseThreshold(const std::string& text);

// The threshold as the filter will use it: the control measured at
// gain_db (0 for --plevel and the default), against plevel.
struct Threshold {
  ThresholdChoice choice;
  int plevel = kDefaultPlevel;
  double gain_db = 0;
  double noise_floor_dbfs = std::numeric_limits<double>::quiet_NaN();  // NaN where not measured
  std::vector<std::string> warnings;  // one line each, without a prefix

  bool given() const { return choice.kind != ThresholdChoice::Kind::kDefault; }
  bool gained() const { return gain_db != 0; }
  // The threshold in dBFS of the control as it is (at gain 1).
  double dbfs() const { return DbfsOfLevel(plevel) - gain_db; }
  // The factor the control's samples are scaled by: 10^(gain_db / 20).
  double gain() const;
  // "plevel 2 (-36.1 dBFS)", or "-50.0 dBFS (plevel 8 at a gain of +26.0 dB)" where gained.
  std::string Level() const;
  // The level and where it came from: "from --threshold -36dB".
  std::string Describe() const;
};

// The plevel and gain of a choice. A dBFS threshold, and "auto" (given the
// control's noise floor; NaN: not measured) kAutoMarginDb above the floor,
// is met exactly at kGainedPlevel and a gain; "auto" over digital silence
// takes plevel 1, so that faint noise is quiet too. Any threshold within
// kNearFloorDb of the floor is warned about, with the threshold to try.
// "auto" needs the floor: std::logic_error without it.
Threshold ResolveThreshold(const ThresholdChoice& choice, double noise_floor_dbfs);

// Where no frame of the control is louder than the threshold (the filter's
// level of its loudest frame, `loudest_level`, is at or below its plevel),
// every frame counts as quiet and no pause is found: a warning that says so
// with the loudest frame's dBFS and what to try; "" otherwise.
std::string NeverLoudWarning(const Threshold& threshold, int loudest_level, double loudest_dbfs);

}  // namespace cli::analysis
