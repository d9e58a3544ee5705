#include "probe/frame_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <stdexcept>

#include "probe/frame_spacing.h"

namespace cli::probe {
namespace {

using Wide = __int128;

Fraction Reduced(int64_t num, int64_t den) {
  const int64_t g = std::gcd(num, den);
  return g ? Fraction{num / g, den / g} : Fraction{num, den};
}

double Seconds(Fraction f) { return static_cast<double>(f.num) / static_cast<double>(f.den); }

// A tick's numerator and denominator, once reduced, are at most this: FFMS2's
// and libav's ticks are 32-bit fractions of a second or a millisecond.
constexpr int64_t kMostTickTerm = int64_t{1} << 42;
// Durations with a denominator above this are given to the microsecond.
constexpr int64_t kMostExactDenominator = 1000000;

Wide Magnitude(Wide value) { return value < 0 ? -value : value; }

// Whether `ticks` of `tick` seconds (a positive fraction) are at most kMostTimelineSeconds either way.
bool WithinTimeline(Wide ticks, Fraction tick) {
  return Magnitude(ticks) * tick.num <= static_cast<Wide>(kMostTimelineSeconds) * tick.den;
}

[[noreturn]] void ThrowSpan(Wide ticks, Fraction tick) {
  char line[160];
  std::snprintf(line, sizeof line,
                "the pictures' timestamps span %.3g seconds, more than the %lld s (over 11 days) a file may last: "
                "they are damaged",
                static_cast<double>(Magnitude(ticks)) * Seconds(tick), static_cast<long long>(kMostTimelineSeconds));
  throw std::range_error(line);
}

Wide WideGcd(Wide a, Wide b) {
  a = Magnitude(a), b = Magnitude(b);
  while (b != 0) {
    const Wide rest = a % b;
    a = b, b = rest;
  }
  return a;
}

// num / den to the nearest whole number, halves away from zero; den > 0.
Wide RoundedQuotient(Wide num, Wide den) {
  const Wide half_up = (2 * Magnitude(num) + den) / (2 * den);
  return num < 0 ? -half_up : half_up;
}

// The rates that cameras record at; a variable-rate file's usual rate is
// taken as the nearest of these when it lies this close.
constexpr double kSnap = 0.02;
const Fraction kCommonRates[] = {{24000, 1001}, {24, 1},  {25, 1},         {30000, 1001}, {30, 1},
                                 {48, 1},       {50, 1},  {60000, 1001},   {60, 1},       {100, 1},
                                 {120000, 1001}, {120, 1}};

}  // namespace

Fraction ParseRate(const std::string& text) {
  const size_t slash = text.find('/');
  try {
    size_t used = 0;
    const long long num = std::stoll(text.substr(0, slash), &used);
    if (used != (slash == std::string::npos ? text.size() : slash)) throw std::invalid_argument(text);
    long long den = 1;
    if (slash != std::string::npos) {
      den = std::stoll(text.substr(slash + 1), &used);
      if (used != text.size() - slash - 1) throw std::invalid_argument(text);
    }
    if (num <= 0 || den <= 0 || num > 1000000 || den > 1000000) throw std::invalid_argument(text);
    return Reduced(num, den);
  } catch (const std::logic_error&) {
    throw std::invalid_argument("--fps must be a positive rate such as 25, 30000/1001 or 50/1, not " + text);
  }
}

FrameTimes FrameTimesOf(const std::vector<int64_t>& stored, Fraction tick, Fraction nominal_fps) {
  FrameTimes times;
  if (tick.num <= 0 || tick.den <= 0)
    throw std::range_error("the pictures' time base " + std::to_string(tick.num) + "/" + std::to_string(tick.den) +
                           " s is not a positive fraction");
  times.tick = Reduced(tick.num, tick.den);
  if (times.tick.num > kMostTickTerm || times.tick.den > kMostTickTerm)
    throw std::range_error("the pictures' time base " + std::to_string(times.tick.num) + "/" +
                           std::to_string(times.tick.den) + " s is not one a file can have");
  if (stored.empty()) return times;
  for (int64_t pts : stored) {
    const Wide start = static_cast<Wide>(pts) - stored.front();
    if (!WithinTimeline(start, times.tick)) ThrowSpan(start, times.tick);
    times.starts.push_back(static_cast<int64_t>(start));
  }
  const size_t n = times.starts.size();
  // Ticks per frame at the nominal rate: den / (num * tick); one where the
  // rate says nothing, and too many to hold where it is absurdly slow.
  const double per_frame = static_cast<double>(nominal_fps.den) * static_cast<double>(times.tick.den) /
                           (static_cast<double>(nominal_fps.num) * static_cast<double>(times.tick.num));
  const int64_t alone = nominal_fps.num > 0 && nominal_fps.den > 0 && per_frame >= 1
                            ? static_cast<int64_t>(std::llround(std::min(per_frame, 0x1p62)))
                            : 1;
  const Wide end = static_cast<Wide>(times.starts.back()) +
                   (n > 1 ? static_cast<Wide>(LastPictureTicks(times.starts, Seconds(times.tick) * 1000)) : alone);
  if (!WithinTimeline(end, times.tick)) ThrowSpan(end, times.tick);
  times.end = static_cast<int64_t>(end);
  // Times stored to the millisecond (Matroska, WebM) are rounded to the
  // nearest: a frame is on screen from half a tick before its stored time.
  // Finer ticks store camera times exactly, and coarser ones are the frame
  // rate itself.
  const double tick_seconds = Seconds(times.tick);
  if (tick_seconds >= 0.0005 && tick_seconds <= 0.001) times.tolerance = {1, 2};
  return times;
}

FrameRhythm RhythmOf(const FrameTimes& times, Fraction nominal_fps) {
  FrameRhythm rhythm;
  rhythm.rate = nominal_fps;
  if (times.starts.size() < 3) return rhythm;
  std::map<int64_t, int> counts;
  int64_t shortest = INT64_MAX, longest = 0;
  for (size_t i = 1; i < times.starts.size(); ++i) {
    const int64_t d = times.starts[i] - times.starts[i - 1];
    shortest = std::min(shortest, d);
    longest = std::max(longest, d);
    ++counts[d];
  }
  const double tick_ms = Seconds(times.tick) * 1000;
  rhythm.shortest_ms = static_cast<double>(shortest) * tick_ms;
  rhythm.longest_ms = static_cast<double>(longest) * tick_ms;
  // Rounded times make durations differ by a tick; a variable rate differs
  // by more, other than where a few pictures of a steady rate are missing.
  rhythm.variable = !SpacingOf(times.starts, tick_ms).steady;
  if (!rhythm.variable) return rhythm;
  // The most common duration (the shorter of equals) gives the rate; frames
  // that share a time have none, and where no other is, the nominal rate holds.
  int64_t usual = 0;
  int most = 0;
  for (const auto& [duration, count] : counts)
    if (duration > 0 && count > most) usual = duration, most = count;
  if (usual == 0) return rhythm;
  const Fraction exact = Reduced(times.tick.den, usual * times.tick.num);
  rhythm.rate = exact;
  double nearest = kSnap;
  for (const Fraction& common : kCommonRates) {
    const double off = std::fabs(Seconds(exact) / Seconds(common) - 1);
    if (off <= nearest) rhythm.rate = common, nearest = off;
  }
  return rhythm;
}

Fraction Duration(const FrameTimes& times) {
  if (times.tick.num <= 0 || times.tick.den <= 0) throw std::range_error("the pictures' time base is not a positive fraction");
  if (!WithinTimeline(times.end, times.tick)) ThrowSpan(times.end, times.tick);
  // At most kMostTimelineSeconds * den either way: num fits where den does.
  Wide num = static_cast<Wide>(times.end) * times.tick.num, den = times.tick.den;
  const Wide g = WideGcd(num, den);
  if (g > 1) num /= g, den /= g;
  if (den <= kMostExactDenominator) return {static_cast<int64_t>(num), static_cast<int64_t>(den)};
  return Reduced(static_cast<int64_t>(RoundedQuotient(num * kMostExactDenominator, den)), kMostExactDenominator);
}

}  // namespace cli::probe
