// Passes a control clip through and counts its audio reads: the filter's scan
// reads one window per frame, so the count is the scan's progress. Also the
// place where a long scan notices Ctrl-C.
#pragma once

#include "common/progress.h"
#include "generic_video_filter.h"

namespace cli::analysis {

class ProgressClip : public GenericVideoFilter {
 public:
  ProgressClip(PClip inner, bool shown);

  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

  // Clears the progress line once the scan is through.
  void Done() { progress_.Finish(); }

 private:
  common::Progress progress_;
  int64_t reads_ = 0;
};

}  // namespace cli::analysis
