// Who talks when: each person's stretches of talking as turns, and the
// camera each frame wants from them (before the shortest shot is kept):
// the person talking alone, once `cut_lag` into their turn; the wide camera
// through long crosstalk or long silence where there is one; otherwise the
// shot on screen held.
#pragma once

#include <vector>

#include "speakers/speaker_plan.h"

namespace cli::speakers {

struct Turn {
  int speaker = 0;
  int first_frame = 0, last_frame = 0;  // inclusive
  bool short_reply = false;             // shorter than --short-reply: it makes no cut
};

// Every stretch of every microphone's talking, in the order of their first
// frames (then of the microphones).
std::vector<Turn> FindTurns(const std::vector<std::vector<bool>>& talking, int short_reply_frames);

// What a frame asks of the camera.
struct WantedCamera {
  static constexpr int kHold = -1;
  int camera = kHold;  // as SpeakerShot::camera, or kHold: the shot on screen
  int speaker = -1;
  ShotReason reason = ShotReason::kSpeaks;
};

// The rules in frames.
struct FrameRules {
  int cut_lag = 0, crosstalk = 0, wide_silence = 0;  // wide_silence 0: never
};

// For each of `frames` frames, from the turns that are not short replies:
// where one person talks alone, their camera from `cut_lag` after their
// turn started; where several talk at once for `crosstalk` frames or more,
// the wide camera from `cut_lag` into it; where nobody talks for more than
// `wide_silence` frames, the wide camera from then, and from the start where
// that is before the first talk; elsewhere the shot held. `speakers` is the
// wide camera's number; without it (`wide` false) nothing asks for it.
std::vector<WantedCamera> WantedCameras(const std::vector<Turn>& turns, int frames, int speakers, bool wide,
                                        const FrameRules& rules);

}  // namespace cli::speakers
