// The common ground of the host's source clips: a description of their own,
// progressive frames, and no use for cache hints.
#pragma once

#include "clip.h"

namespace frameserver {

class SourceClip : public IClip {
 public:
  explicit SourceClip(const VideoInfo& vi) : vi_(vi) {}

  bool INTERFACE_CALL GetParity(int) override { return false; }
  void INTERFACE_CALL SetCacheHints(int, int) override {}
  const VideoInfo& INTERFACE_CALL GetVideoInfo() override { return vi_; }

 protected:
  VideoInfo vi_;
};

}  // namespace frameserver
