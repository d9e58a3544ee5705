#include "speakers/own_voice.h"

#include <algorithm>
#include <limits>

#include "speakers/voice_activity.h"

namespace cli::speakers {
namespace {

// Where each microphone's person talks, given each one's speech level: it
// is heard, and less than `bleed_db` under the loudest heard at that frame,
// each measured above its own speech level.
std::vector<std::vector<bool>> Talking(const std::vector<std::vector<float>>& levels,
                                       const std::vector<std::vector<bool>>& heard,
                                       const std::vector<double>& speech_db, double bleed_db) {
  const size_t mics = levels.size(), frames = mics ? levels[0].size() : 0;
  std::vector<std::vector<bool>> talking(mics, std::vector<bool>(frames, false));
  for (size_t f = 0; f < frames; ++f) {
    double loudest = -std::numeric_limits<double>::infinity();
    for (size_t m = 0; m < mics; ++m)
      if (heard[m][f]) loudest = std::max(loudest, levels[m][f] - speech_db[m]);
    for (size_t m = 0; m < mics; ++m) talking[m][f] = heard[m][f] && loudest - (levels[m][f] - speech_db[m]) < bleed_db;
  }
  return talking;
}

// The median level of each microphone's frames marked in `frames_of`; where
// it has none, `fallback`'s.
std::vector<double> Medians(const std::vector<std::vector<float>>& levels,
                            const std::vector<std::vector<bool>>& frames_of, const std::vector<double>& fallback) {
  std::vector<double> medians(levels.size());
  std::vector<float> values;
  for (size_t m = 0; m < levels.size(); ++m) {
    values.clear();
    for (size_t f = 0; f < levels[m].size(); ++f)
      if (frames_of[m][f]) values.push_back(levels[m][f]);
    medians[m] = values.empty() ? fallback[m] : Percentile(values, 0.5);
  }
  return medians;
}

}  // namespace

OwnVoices FindOwnVoices(const std::vector<std::vector<float>>& levels, const std::vector<std::vector<bool>>& heard,
                        const std::vector<double>& floors, double bleed_db) {
  const size_t mics = levels.size(), frames = mics ? levels[0].size() : 0;
  // Where a microphone is never the loudest: the top of what it hears.
  std::vector<double> fallback(mics);
  std::vector<float> values;
  for (size_t m = 0; m < mics; ++m) {
    values.clear();
    for (size_t f = 0; f < frames; ++f)
      if (heard[m][f]) values.push_back(levels[m][f]);
    fallback[m] = values.empty() ? floors[m] : Percentile(values, 0.9);
  }
  std::vector<std::vector<bool>> loudest(mics, std::vector<bool>(frames, false));
  for (size_t f = 0; f < frames; ++f) {
    int top = -1;
    for (size_t m = 0; m < mics; ++m)
      if (heard[m][f] && (top < 0 || levels[m][f] > levels[static_cast<size_t>(top)][f])) top = static_cast<int>(m);
    if (top >= 0) loudest[static_cast<size_t>(top)][f] = true;
  }
  OwnVoices voices;
  voices.speech_db = Medians(levels, loudest, fallback);
  loudest.clear();
  voices.speech_db = Medians(levels, Talking(levels, heard, voices.speech_db, bleed_db), voices.speech_db);
  voices.talking = Talking(levels, heard, voices.speech_db, bleed_db);
  return voices;
}

}  // namespace cli::speakers
