// GenericVideoFilter: a clip that forwards everything to its child.
#pragma once

#include "clip.h"

class GenericVideoFilter : public IClip {
 public:
  explicit GenericVideoFilter(PClip clip) : child(clip), vi(child->GetVideoInfo()) {}

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
  bool GetParity(int n) override { return child->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
  }
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  PClip child;
  VideoInfo vi;
};
