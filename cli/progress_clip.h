// Passes a control clip through and counts its audio reads: the filter's scan
// reads one window per frame, so the count is the scan's progress. Also the
// place where a long scan notices Ctrl-C.
#pragma once

#include "cli/progress.h"
#include "clip.h"

namespace cli {

class ProgressClip : public IClip {
 public:
  ProgressClip(PClip inner, bool shown);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return inner_->GetFrame(n, env); }
  bool GetParity(int n) override { return inner_->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void SetCacheHints(int hints, int range) override { inner_->SetCacheHints(hints, range); }
  const VideoInfo& GetVideoInfo() override { return inner_->GetVideoInfo(); }

  // Clears the progress line once the scan is through.
  void Done() { progress_.Finish(); }

 private:
  PClip inner_;
  Progress progress_;
  int64_t reads_ = 0;
};

}  // namespace cli
