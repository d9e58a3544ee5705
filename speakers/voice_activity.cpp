/*
 * Turns one microphone's levels per frame into a mask of speech. NoiseFloor takes a low Percentile
 * of the measured levels, HeardVoice compares each level with thresholds above that floor, and
 * BridgeGaps and DropBlips smooth such a mask in place. The functions share no state; kNoSoundDb
 * stands for a missing measurement throughout.
 */
#include "speakers/voice_activity.h"

#include <algorithm>
#include <cmath>

#include "speakers/speaker_plan.h"

namespace cli::speakers {

bool Measured(float level_db) { return level_db > kNoSoundDb; }

double Percentile(std::vector<float>& values, double share) {
  if (values.empty()) return kNoSoundDb;
  // The added 0.5 rounds to the nearest rank: share 0.1 of 25 values gives 2.4 + 0.5, so index 2.
  const auto rank = static_cast<size_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
  return values[rank];
}

double NoiseFloor(const std::vector<float>& levels) {
  std::vector<float> measured;
  measured.reserve(levels.size());
  for (const float level : levels)
    if (Measured(level)) measured.push_back(level);
  return Percentile(measured, 0.1);
}

std::vector<bool> HeardVoice(const std::vector<float>& levels, double floor_db, double on_db, double hysteresis_db) {
  std::vector<bool> heard(levels.size(), false);
  if (!Measured(static_cast<float>(floor_db))) return heard;
  const double on = floor_db + on_db, off = on - std::max(0.0, hysteresis_db);
  bool voice = false;
  for (size_t f = 0; f < levels.size(); ++f) {
    // An unmeasured frame ends the stretch, so the next one must reach the higher `on` again.
    if (!Measured(levels[f]))
      voice = false;
    else if (voice)
      voice = levels[f] >= off;
    else
      voice = levels[f] >= on;
    heard[f] = voice;
  }
  return heard;
}

void BridgeGaps(std::vector<bool>& on, int frames) {
  const size_t n = on.size();
  size_t f = 0;
  while (f < n && !on[f]) ++f;  // the quiet before the first stretch is no gap
  while (f < n) {
    while (f < n && on[f]) ++f;
    const size_t gap = f;
    while (f < n && !on[f]) ++f;
    // Quiet that runs to the end has f == n and is no gap.
    if (f < n && f - gap < static_cast<size_t>(std::max(frames, 0))) std::fill(on.begin() + gap, on.begin() + f, true);
  }
}

void DropBlips(std::vector<bool>& on, int frames) {
  const size_t n = on.size();
  size_t f = 0;
  while (f < n) {
    while (f < n && !on[f]) ++f;
    const size_t start = f;
    while (f < n && on[f]) ++f;
    // Unlike a gap, a short stretch at either end of the mask counts too.
    if (f - start < static_cast<size_t>(std::max(frames, 0))) std::fill(on.begin() + start, on.begin() + f, false);
  }
}

}  // namespace cli::speakers
