// Each person's talking told apart from the others' voices that their
// microphone also hears across the room (10-20 dB lower): at each moment the
// microphones heard are compared, each against the level of its own
// person's speech, and one well under the loudest, or no louder against
// another than that one's voice reaches it, is hearing another.
#pragma once

#include <vector>

namespace cli::speakers {

struct OwnVoices {
  std::vector<std::vector<bool>> talking;  // per microphone, per frame
  std::vector<double> speech_db;           // per microphone: the median level of its person's talking
};

// levels[m][f] and heard[m][f] as long as each other, for every microphone;
// `floors` each one's noise floor. A microphone's person talks where it is
// heard, less than `bleed_db` under the loudest heard, each measured against
// its own speech level, and `bleed_db` or more above how far every other
// voice heard then reaches it (its level less that voice's own microphone's,
// at the frames where that person alone talks: a louder voice's bleed into a
// quieter person's microphone is told by it).
//
// Each speech level is first the median of the frames where the microphone
// is the loudest heard (or within half `bleed_db` of it); for one that never
// is (set much lower than the others), of the frames where it is above every
// other voice's reach; one that has no such frame only hears the others: its
// person never talks (its level the 90th percentile of what it hears). Then
// each level is measured again, the median of the frames where it talks by
// the first levels, and the talking decided by the second. A microphone that
// hears nothing never talks, its speech level its floor. The first levels
// take the microphones' gains to differ by less than the depth of the bleed
// less half `bleed_db` (12 dB under and 6: by less than 9 dB), or one to be
// set far under the rest.
OwnVoices FindOwnVoices(const std::vector<std::vector<float>>& levels, const std::vector<std::vector<bool>>& heard,
                        const std::vector<double>& floors, double bleed_db);

}  // namespace cli::speakers
