/*
 * Turns the start ticks of a file's pictures into a frame rate, even where a few pictures are
 * missing. SpacingOf decides whether the starts follow one steady period and how many periods they
 * span; ShownFrameRate divides the span by that count to get a mean in microseconds. The mean has
 * to pass RequireCountableFrameSpacing, which throws, before RateLikeFfms2 makes a fraction of it.
 */
#include "probe/frame_spacing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "libav/library_versions.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace cli::probe {
namespace {

// Whether RequireCountableFrameSpacing accepts the mean.
bool Countable(double mean_microseconds) {
  // The upper bound is exclusive at INT_MAX + 1, since 2147483647.9 still truncates to an int. NaN
  // fails the test.
  return mean_microseconds >= 1.0 && mean_microseconds < static_cast<double>(INT_MAX) + 1.0;
}

// Frame periods past which a gap is not counted in periods: far beyond any
// recording, and exact in a double.
constexpr double kMostPeriods = 1e15;

}  // namespace

double MeanFrameMicroseconds(int64_t first, int64_t last, int64_t ms_num, int64_t ms_den, int64_t frames) {
  double mean = static_cast<double>(last) - static_cast<double>(first);
  mean = mean * static_cast<double>(ms_num);
  mean = mean / static_cast<double>(ms_den);
  mean = mean * 1000.0;
  // Ticks 0 to 1000 of 1 ms over 26 frames give 1000000 / 25 = 40000. A lone frame with equal ends
  // gives 0 / 0, a NaN that the countable check refuses.
  return mean / static_cast<double>(frames - 1);
}

void RequireCountableFrameSpacing(const std::string& path, double mean_microseconds) {
  char line[160];
  if (!(mean_microseconds >= 1.0))  // NaN too
    std::snprintf(line, sizeof line,
                  ": its pictures are %.3g microseconds apart on average, less than one: no frame rate can be "
                  "read from its times",
                  mean_microseconds);
  else if (mean_microseconds >= static_cast<double>(INT_MAX) + 1.0)
    std::snprintf(line, sizeof line,
                  ": its pictures are %.0f seconds apart on average, more than %d: no frame rate can be read "
                  "from its times",
                  std::floor(mean_microseconds / 1e6), INT_MAX / 1000000);
  else
    return;
  throw std::runtime_error(path + line);
}

bool RateLikeFfms2(double mean, unsigned* fps_num, unsigned* fps_den) {
  if (!Countable(mean)) return false;
  // At least 1 and at most INT_MAX whole microseconds: the casts are exact.
  int rate_num = 1000000, rate_den = static_cast<int>(mean);
  // Reduces the period, whose terms swapped are the rate: a mean of 40000.7 becomes 40000/1000000,
  // then 1/25, so 25 fps.
  av_reduce(&rate_den, &rate_num, rate_den, rate_num, INT_MAX);
  const double fps = static_cast<double>(rate_num) / rate_den;
  for (int common : {24, 25, 30, 48, 50, 60, 100, 120}) {
    // Halfway between the rate and its 1000/1001 counterpart.
    const double margin = (common - common / 1.001) / 2.0;
    if (std::fabs(fps - common) < margin) {
      rate_num = common;
      rate_den = 1;
      break;
    }
    // Multiples of 25 get no 1000/1001 form. A mean of 33366.67 is cut to 33366, about 29.9706
    // fps: outside the 0.015 margin around 30, but inside the one around 30/1.001, so 30000/1001.
    if (common % 25 != 0 && std::fabs(fps - common / 1.001) < margin) {
      rate_num = common * 1000;
      rate_den = 1001;
      break;
    }
  }
  *fps_num = static_cast<unsigned>(rate_num);
  *fps_den = static_cast<unsigned>(rate_den);
  return true;
}

PictureSpacing SpacingOf(const std::vector<int64_t>& starts, double tick_ms) {
  PictureSpacing spacing;
  if (starts.size() < 2) return spacing;
  const size_t count = starts.size() - 1;
  // The early returns below leave this plain count, with steady false.
  spacing.periods = static_cast<int64_t>(count);
  // In doubles: times from one end of int64_t to the other do not overflow.
  std::vector<double> spacings(count);
  for (size_t i = 0; i < count; ++i)
    spacings[i] = static_cast<double>(starts[i + 1]) - static_cast<double>(starts[i]);
  const double shortest = *std::min_element(spacings.begin(), spacings.end());
  // Shared or descending times give no period to measure by; written negated, the test also stops
  // a NaN tick.
  if (!(shortest > 0) || !(tick_ms > 0)) return spacing;
  // Times rounded when stored make one period's spacings differ by this much.
  const double allowance = (1.5 + tick_ms) / tick_ms;
  double sum = 0;
  size_t singles = 0;
  // The shortest spacing passes its own test, so singles is at least 1. Averaging evens out
  // rounding: 33, 33 and 34 give 33.33.
  for (double d : spacings)
    if (d <= shortest + allowance) sum += d, ++singles;
  const double period = sum / static_cast<double>(singles);
  double periods = 0;
  size_t gaps = 0;
  for (double d : spacings) {
    if (d <= shortest + allowance) {
      periods += 1;
      continue;
    }
    // With a period of 33.33 and 1 ms ticks (allowance 2.5), a spacing of 100 is 3 periods, while
    // 80 rounds to 2 and misses by 13.3, so the file is not steady.
    const double whole = std::round(d / period);
    if (!(std::fabs(d - whole * period) <= allowance) || whole > kMostPeriods) return spacing;
    periods += whole;
    ++gaps;
  }
  // Up to 59 spacings, two gaps are let through; 100 spacings allow five.
  if (gaps > std::max<size_t>(2, count / 20) || periods > kMostPeriods) return spacing;
  spacing.steady = true;
  spacing.periods = static_cast<int64_t>(periods);
  spacing.period_ticks = period;
  return spacing;
}

int64_t LastPictureTicks(const std::vector<int64_t>& starts, double tick_ms) {
  const size_t n = starts.size();
  const int64_t last = starts[n - 1] - starts[n - 2];
  const PictureSpacing spacing = SpacingOf(starts, tick_ms);
  if (!spacing.steady) return last;
  // A last spacing of 100 at a period of 33.33 holds 3 periods, so the picture gets 33 ticks.
  const double whole = std::round(static_cast<double>(last) / spacing.period_ticks);
  if (whole < 2) return last;
  return std::max<int64_t>(1, std::llround(static_cast<double>(last) / whole));
}

void ShownFrameRate(const std::string& path, const std::vector<int64_t>& starts, int64_t ms_num, int64_t ms_den,
                    unsigned* fps_num, unsigned* fps_den) {
  ShownFrameRate(path, starts, ms_num, ms_den, fps_num, fps_den, libav::LoadedFfms2Version());
}

void ShownFrameRate(const std::string& path, const std::vector<int64_t>& starts, int64_t ms_num, int64_t ms_den,
                    unsigned* fps_num, unsigned* fps_den, int ffms2_version) {
  const int64_t frames = static_cast<int64_t>(starts.size());
  double mean = MeanFrameMicroseconds(starts.front(), starts.back(), ms_num, ms_den, frames);
  if (!libav::Ffms2RateRuleHolds(ffms2_version)) {
    RequireCountableFrameSpacing(path, mean);
    return;  // FFMS2's own rate, which the caller holds
  }
  const PictureSpacing spacing =
      SpacingOf(starts, static_cast<double>(ms_num) / static_cast<double>(ms_den));
  if (spacing.steady) {
    // The mean divides by frames - 1, hence the + 1. Ten pictures 40 ms apart but for one missing
    // among them span 400 ms in 10 periods: 40000 microseconds, 25 fps, where their 9 spacings
    // would give 44444 and 22.5 fps.
    const double steady = MeanFrameMicroseconds(starts.front(), starts.back(), ms_num, ms_den, spacing.periods + 1);
    // Where the periods make no countable mean, FFMS2's mean stands.
    if (Countable(steady)) mean = steady;
  }
  RequireCountableFrameSpacing(path, mean);
  RateLikeFfms2(mean, fps_num, fps_den);  // countable: it gives the rate
}

}  // namespace cli::probe
