// A synthetic clip that tests can watch: its reference count, the frames
// asked of it and, when asked to, every audio request.
#pragma once

#include <cstdint>
#include <vector>

#include "generated/synthetic_clip.h"

namespace testing_support {

struct AudioRequest {
  int64_t start;
  int64_t count;
};

class ObservedClip : public generated::SyntheticClip {
 public:
  using SyntheticClip::SyntheticClip;

  void record_audio_requests() { recording_ = true; }

  const std::vector<AudioRequest>& audio_requests() const { return audio_requests_; }
  int frame_requests() const { return frame_requests_; }
  long references() const { return refcnt; }

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    ++frame_requests_;
    return SyntheticClip::GetFrame(n, env);
  }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    if (recording_) audio_requests_.push_back({start, count});
    SyntheticClip::GetAudio(buf, start, count, env);
  }

 private:
  bool recording_ = false;
  std::vector<AudioRequest> audio_requests_;
  int frame_requests_ = 0;
};

}  // namespace testing_support
