// The output's sound of a conversation: every person's microphone, each as
// it is placed on the output timeline, mixed into one mono sound, so that
// every voice is heard from its own microphone.
#pragma once

#include <string>
#include <vector>

#include "generic_video_filter.h"

namespace cli::speakers {

class MicrophoneMix : public GenericVideoFilter {
 public:
  // `video`'s pictures; the sum of `microphones`' sound, each mono 16-bit at
  // one rate, as long as the longest. Throws std::runtime_error where they
  // are not, saying why by the microphones' `names` ("the microphones
  // cannot be mixed into the output's sound: guest.wav is at 44100 Hz,
  // host.wav at 48000 Hz").
  MicrophoneMix(PClip video, std::vector<PClip> microphones, const std::vector<std::string>& names);

  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  std::vector<PClip> microphones_;
  // Held from one read to the next: the sound is read a frame at a time.
  std::vector<int16_t> read_;
  std::vector<int32_t> sum_;
};

}  // namespace cli::speakers
