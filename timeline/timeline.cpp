#include "timeline/timeline.h"

#include <algorithm>
#include <cstddef>

namespace cli::timeline {
namespace {

using Wide = __int128;

// Compares a time of the file, in ticks less the tolerance, with the time of
// frame n of the timeline less the offset: whether the first is no later.
class TimeComparison {
 public:
  TimeComparison(const probe::FrameTimes& times, probe::Fraction fps, int64_t n, probe::Fraction offset)
      : scale_(static_cast<Wide>(times.tick.num) * fps.num * offset.den),
        tolerance_(times.tolerance),
        right_((static_cast<Wide>(n) * fps.den * offset.den - static_cast<Wide>(offset.num) * fps.num) *
               times.tick.den * times.tolerance.den) {}

  bool NoLater(int64_t ticks) const {
    return (static_cast<Wide>(ticks) * tolerance_.den - tolerance_.num) * scale_ <= right_;
  }

 private:
  Wide scale_;
  probe::Fraction tolerance_;
  Wide right_;
};

}  // namespace

int FrameOnScreen(const probe::FrameTimes& times, probe::Fraction fps, int64_t n, probe::Fraction offset) {
  if (times.starts.empty()) return 0;
  // Frame i is on screen at t = n * fps.den / fps.num - offset once
  // (start_i - tolerance) * tick <= t: the first frame that starts later, less one.
  const TimeComparison started(times, fps, n, offset);
  const auto after = std::partition_point(times.starts.begin(), times.starts.end(),
                                          [&](int64_t start) { return started.NoLater(start); });
  return static_cast<int>(std::max<std::ptrdiff_t>(after - times.starts.begin() - 1, 0));
}

bool Covers(const probe::FrameTimes& times, probe::Fraction fps, int64_t n, probe::Fraction offset) {
  if (times.starts.empty()) return false;
  const TimeComparison at(times, fps, n, offset);
  return at.NoLater(times.starts.front()) && !at.NoLater(times.end);
}

int FramesCovering(probe::Fraction seconds, probe::Fraction fps) {
  const Wide num = static_cast<Wide>(seconds.num) * fps.num, den = static_cast<Wide>(seconds.den) * fps.den;
  return static_cast<int>((2 * num + den) / (2 * den));
}

}  // namespace cli::timeline
