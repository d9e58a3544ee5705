// Each person's talking told apart from the others' voices that their
// microphone also hears across the room (10-20 dB lower): at each moment the
// microphones heard are compared, each against the level of its own
// person's speech, and one well under the loudest is hearing another.
#pragma once

#include <vector>

namespace cli::speakers {

struct OwnVoices {
  std::vector<std::vector<bool>> talking;  // per microphone, per frame
  std::vector<double> speech_db;           // per microphone: the median level of its person's talking
};

// levels[m][f] and heard[m][f] as long as each other, for every microphone;
// `floors` each one's noise floor. Each microphone's speech level is first
// the median of the frames where it is the loudest heard (the 90th
// percentile of its heard frames where it never is, as a microphone set
// much lower than the others may be), then the median of the frames where it
// talks by that level; the talking is then decided once more by the second
// level. A microphone that hears nothing talks nowhere, its speech level its
// floor.
OwnVoices FindOwnVoices(const std::vector<std::vector<float>>& levels, const std::vector<std::vector<bool>>& heard,
                        const std::vector<double>& floors, double bleed_db);

}  // namespace cli::speakers
