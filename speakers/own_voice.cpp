#include "speakers/own_voice.h"

#include <algorithm>
#include <limits>

#include "speakers/speaker_plan.h"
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
  // First, each microphone at the frames where it is the loudest heard, or
  // nearly (within half --bleed: two talking at once).
  std::vector<std::vector<bool>> chosen(mics, std::vector<bool>(frames, false));
  std::vector<bool> measured(mics, false);
  for (size_t f = 0; f < frames; ++f) {
    double top = -std::numeric_limits<double>::infinity();
    for (size_t m = 0; m < mics; ++m)
      if (heard[m][f]) top = std::max(top, static_cast<double>(levels[m][f]));
    for (size_t m = 0; m < mics; ++m)
      if (heard[m][f] && levels[m][f] > top - bleed_db / 2) chosen[m][f] = measured[m] = true;
  }
  const std::vector<double> unknown(mics, kNoSoundDb);
  OwnVoices voices;
  voices.speech_db = Medians(levels, chosen, unknown);
  // One that never is: at the frames where it is louder, against each
  // microphone heard there, than that one's voice reaches it (the lower
  // quarter of the difference at that one's frames: its own voice only ever
  // adds to what it hears) by `bleed_db` or more; where there are none it
  // only ever hears the others (its person listens throughout).
  std::vector<bool> listener(mics, false);
  std::vector<float> values;
  std::vector<double> reach(mics);
  for (size_t m = 0; m < mics; ++m) {
    if (measured[m]) continue;
    for (size_t o = 0; o < mics; ++o) {
      values.clear();
      if (measured[o])
        for (size_t f = 0; f < frames; ++f)
          if (chosen[o][f] && heard[m][f]) values.push_back(levels[m][f] - levels[o][f]);
      reach[o] = values.empty() ? std::numeric_limits<double>::infinity() : Percentile(values, 0.25);
    }
    bool any = false;
    for (size_t f = 0; f < frames; ++f) {
      if (!heard[m][f]) continue;
      bool own = true;
      for (size_t o = 0; o < mics && own; ++o)
        own = o == m || !heard[o][f] || reach[o] == std::numeric_limits<double>::infinity() ||
              levels[m][f] - levels[o][f] >= reach[o] + bleed_db;
      chosen[m][f] = own;
      any = any || own;
    }
    if (any) continue;
    listener[m] = true;
    values.clear();
    for (size_t f = 0; f < frames; ++f)
      if (heard[m][f]) values.push_back(levels[m][f]);
    voices.speech_db[m] = values.empty() ? floors[m] : Percentile(values, 0.9);
  }
  for (size_t m = 0; m < mics; ++m)
    if (!measured[m] && !listener[m]) voices.speech_db[m] = Medians({levels[m]}, {chosen[m]}, {floors[m]})[0];
  chosen.clear();
  // Then at the frames where it talks by those levels, every microphone measured alike.
  std::vector<std::vector<bool>> speaking = heard;
  for (size_t m = 0; m < mics; ++m)
    if (listener[m]) std::fill(speaking[m].begin(), speaking[m].end(), false);
  voices.speech_db = Medians(levels, Talking(levels, speaking, voices.speech_db, bleed_db), voices.speech_db);
  voices.talking = Talking(levels, speaking, voices.speech_db, bleed_db);
  return voices;
}

}  // namespace cli::speakers
