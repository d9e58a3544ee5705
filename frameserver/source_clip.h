// The common ground of the host's source clips: a description of their own,
// progressive frames, and no use for cache hints.
#pragma once

#include "clip.h"

namespace frameserver {

class SourceClip : public IClip {
 public:
  explicit SourceClip(const VideoInfo& vi) : vi_(vi) {}

  bool GetParity(int) override { return false; }
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 protected:
  VideoInfo vi_;
};

}  // namespace frameserver
