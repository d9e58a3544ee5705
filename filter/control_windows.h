// The windows of control audio that the filter measures, one per frame.
//
// Frame i's window starts at the control's AudioSamplesFromFrames(i) and is
// samples_per_frame samples long. Frame 0 is never measured (it stands as
// the first loud frame), so the walk starts at frame 1. The filter's scan
// and the command's own measuring walk the same windows through this.
#pragma once

#include <cstdint>

#include "clip.h"

namespace varnello {

// Reads frame i's window into `buffer` (room for samples_per_frame samples
// of the control's format) and then calls visit(i), for i = 1 to the
// control's last frame, in order. An error of the control's GetAudio ends
// the walk there.
template <typename Visit>
void ForEachControlWindow(IClip& control, int samples_per_frame, uint8_t* buffer, IScriptEnvironment* env,
                          Visit&& visit) {
  const VideoInfo& vi = control.GetVideoInfo();
  for (int i = 1; i < vi.num_frames; ++i) {
    control.GetAudio(buffer, vi.AudioSamplesFromFrames(i), samples_per_frame, env);
    visit(i);
  }
}

}  // namespace varnello
