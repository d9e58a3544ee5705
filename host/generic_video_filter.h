// GenericVideoFilter: a clip that forwards everything to its child.
#pragma once

#include "clip.h"

// Asks the child for frames, parity and audio, but describes itself from its own copy of the
// description, which a derived class can change, and passes no cache hints on.
class GenericVideoFilter : public IClip {
 public:
  explicit GenericVideoFilter(PClip clip) : child(clip), vi(child->GetVideoInfo()) {}

  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
  bool INTERFACE_CALL GetParity(int n) override { return child->GetParity(n); }
  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
  }
  void INTERFACE_CALL SetCacheHints(int, int) override {}
  const VideoInfo& INTERFACE_CALL GetVideoInfo() override { return vi; }

 protected:
  // Must stay declared before vi, whose initializer reads through it.
  PClip child;
  VideoInfo vi;
};
