#include "speakers/own_voice.h"

#include <algorithm>
#include <limits>

#include "speakers/speaker_plan.h"
#include "speakers/voice_activity.h"

namespace cli::speakers {
namespace {

constexpr double kUnknown = std::numeric_limits<double>::infinity();

// How far each microphone's voice reaches each other: reach[o][m], the
// lower quarter of m's level less o's at the frames where o's person alone
// talks (m's own voice only ever adds to what m hears); kUnknown where o
// has no such frames, m hears none of them, or m is o.
std::vector<std::vector<double>> Reaches(const std::vector<std::vector<float>>& levels,
                                         const std::vector<std::vector<bool>>& heard,
                                         const std::vector<std::vector<bool>>& own) {
  const size_t mics = levels.size(), frames = mics ? levels[0].size() : 0;
  std::vector<unsigned char> owners(frames, 0);
  for (size_t f = 0; f < frames; ++f)
    for (size_t o = 0; o < mics; ++o)
      owners[f] = static_cast<unsigned char>(std::min(2, owners[f] + (own[o][f] ? 1 : 0)));
  std::vector<std::vector<double>> reach(mics, std::vector<double>(mics, kUnknown));
  std::vector<float> values;
  for (size_t o = 0; o < mics; ++o)
    for (size_t m = 0; m < mics; ++m) {
      if (m == o) continue;
      values.clear();
      for (size_t f = 0; f < frames; ++f)
        if (own[o][f] && owners[f] == 1 && heard[m][f]) values.push_back(levels[m][f] - levels[o][f]);
      if (!values.empty()) reach[o][m] = Percentile(values, 0.25);
    }
  return reach;
}

// Whether microphone m at frame f is louder, against every other heard,
// than that one's voice reaches it by `bleed_db` or more.
bool AboveEveryReach(const std::vector<std::vector<float>>& levels, const std::vector<std::vector<bool>>& heard,
                     const std::vector<std::vector<double>>& reach, size_t m, size_t f, double bleed_db) {
  for (size_t o = 0; o < levels.size(); ++o)
    if (o != m && heard[o][f] && reach[o][m] != kUnknown && levels[m][f] - levels[o][f] < reach[o][m] + bleed_db)
      return false;
  return true;
}

// Where each microphone's person talks, given each one's speech level: it
// is heard, less than `bleed_db` under the loudest heard at that frame, each
// measured above its own speech level, and above every other voice's reach.
std::vector<std::vector<bool>> Talking(const std::vector<std::vector<float>>& levels,
                                       const std::vector<std::vector<bool>>& heard,
                                       const std::vector<double>& speech_db,
                                       const std::vector<std::vector<double>>& reach, double bleed_db) {
  const size_t mics = levels.size(), frames = mics ? levels[0].size() : 0;
  std::vector<std::vector<bool>> talking(mics, std::vector<bool>(frames, false));
  for (size_t f = 0; f < frames; ++f) {
    double loudest = -std::numeric_limits<double>::infinity();
    for (size_t m = 0; m < mics; ++m)
      if (heard[m][f]) loudest = std::max(loudest, levels[m][f] - speech_db[m]);
    for (size_t m = 0; m < mics; ++m)
      talking[m][f] = heard[m][f] && loudest - (levels[m][f] - speech_db[m]) < bleed_db &&
                      AboveEveryReach(levels, heard, reach, m, f, bleed_db);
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
  const std::vector<std::vector<double>> first_reach = Reaches(levels, heard, chosen);
  for (size_t m = 0; m < mics; ++m) {
    if (measured[m]) continue;
    bool any = false;
    for (size_t f = 0; f < frames; ++f) {
      chosen[m][f] = heard[m][f] && AboveEveryReach(levels, heard, first_reach, m, f, bleed_db);
      any = any || chosen[m][f];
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
  // Then at the frames where it talks by those levels, every microphone
  // measured alike, each voice's reach measured from every person's frames.
  std::vector<std::vector<bool>> speaking = heard;
  for (size_t m = 0; m < mics; ++m)
    if (listener[m]) {
      std::fill(speaking[m].begin(), speaking[m].end(), false);
      std::fill(chosen[m].begin(), chosen[m].end(), false);
    }
  const std::vector<std::vector<double>> reach = Reaches(levels, heard, chosen);
  chosen.clear();
  voices.speech_db = Medians(levels, Talking(levels, speaking, voices.speech_db, reach, bleed_db), voices.speech_db);
  voices.talking = Talking(levels, speaking, voices.speech_db, reach, bleed_db);
  return voices;
}

}  // namespace cli::speakers
