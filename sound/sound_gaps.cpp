/*
 * Words the messages about stretches without sound, and maps ranges on a timeline that includes
 * those gaps to positions in the sound, which lacks them.
 */
#include "sound/sound_gaps.h"

#include <algorithm>

namespace cli::sound {

std::string SoundGapWarning(const std::string& path, const TimeStretch& gap) {
  return path + ": no sound from " + common::ClockTime(gap.start) + " to " + common::ClockTime(gap.end) +
         " in its timestamps; it is silent there";
}

std::string SoundGapRefusal(const std::string& path, const TimeStretch& gap, double output) {
  return path + ": no sound from " + common::ClockTime(gap.start) + " to " + common::ClockTime(gap.end) +
         " in its timestamps, longer than the output (" + common::ClockTime(output) + ")";
}

GapFill::GapFill(const std::vector<SoundSkip>& skips) {
  for (const SoundSkip& skip : skips) {
    if (skip.to <= skip.from) continue;
    const int64_t at = std::max<int64_t>(skip.from, 0);
    // A skip from -20 to 30 becomes 30 samples at 0, its full 50 kept beside; added() runs before
    // the push, so covers earlier gaps only.
    gaps_.push_back({at, std::max<int64_t>(skip.to, 0) - at, skip.to - skip.from, added()});
  }
}

// Gaps are never reported to `read`, so the caller's buffer must already hold silence. With one
// gap at 100 to 150, Map(90, 80) calls read(0, 90, 10), then read(60, 100, 20).
void GapFill::Map(int64_t start, int64_t count,
                  const std::function<void(int64_t offset, int64_t from, int64_t samples)>& read) const {
  const int64_t end = start + count;
  int64_t at = start;
  while (at < end) {
    // The first gap that ends after `at`.
    const auto gap = std::upper_bound(gaps_.begin(), gaps_.end(), at,
                                      [](int64_t value, const Gap& g) { return value < g.at + g.length; });
    if (gap != gaps_.end() && gap->at <= at) {  // in the gap: silence
      at = std::min(end, gap->at + gap->length);
      continue;
    }
    const int64_t until = gap == gaps_.end() ? end : std::min(end, gap->at);
    const int64_t before = gap == gaps_.end() ? added() : gap->before;
    read(at - start, at - before, until - at);
    at = until;
  }
}

}  // namespace cli::sound
