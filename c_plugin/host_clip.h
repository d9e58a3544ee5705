// The 2.5 clip that the filter sees, over one of the host's C clips.
#pragma once

#include "c_interface.h"
#include "clip.h"

namespace varnello::c_entry {

class HostClip : public IClip {
 public:
  // Takes over the handle, one reference of the host's clip.
  explicit HostClip(AVS_Clip* clip);
  ~HostClip() override;

  AVS_Clip* handle() const { return clip_; }

  int INTERFACE_CALL GetVersion() override;
  // The host's errors are raised through env, as a 2.5 host raises them.
  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;
  bool INTERFACE_CALL GetParity(int n) override;
  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void INTERFACE_CALL SetCacheHints(int cachehints, int frame_range) override;
  const VideoInfo& INTERFACE_CALL GetVideoInfo() override { return vi_; }

 private:
  AVS_Clip* const clip_;
  // Copied once: the host's record lives as long as its clip, but the
  // filter keeps references to it beyond calls.
  const VideoInfo vi_;
};

}  // namespace varnello::c_entry
