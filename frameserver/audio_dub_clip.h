// The pictures of one clip with the sound of another.
#pragma once

#include "clip.h"

namespace frameserver {

class AudioDubClip : public IClip {
 public:
  // The description is video's, with audio's sample rate, type, channels and length.
  AudioDubClip(PClip video, PClip audio);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return video_->GetFrame(n, env); }
  bool GetParity(int n) override { return video_->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    audio_->GetAudio(buf, start, count, env);
  }
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  PClip video_;
  PClip audio_;
  VideoInfo vi_;
};

}  // namespace frameserver
