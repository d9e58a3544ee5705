// The pictures of one clip with the sound of another.
#pragma once

#include "generic_video_filter.h"

namespace frameserver {

class AudioDubClip : public GenericVideoFilter {
 public:
  // The description is video's, with audio's sample rate, type, channels and length.
  AudioDubClip(PClip video, PClip audio);

  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    audio_->GetAudio(buf, start, count, env);
  }

 private:
  PClip audio_;
};

}  // namespace frameserver
