// Everything the filter derives from its settings, worked out once at construction.
#pragma once

#include <cstdint>

#include "frame_level.h"
#include "video_info.h"

namespace varnello {

struct FilterSizes {
  int pause_frames = 0;            // psec in whole frames of clip1; at least 2
  int samples_per_frame = 0;       // control samples per video frame; at least 1
  int64_t audio_buffer_bytes = 0;  // one frame of control audio, all channels
  int64_t switch_list_capacity = 0;  // elements, the count included; at least 1
  FrameLevelFn frame_level = nullptr;  // measures the control's sample type
  const char* error = nullptr;     // the construction message when unusable, else nullptr
};

// One frame's worth of the control's samples, the length of every window.
// A window beyond the int range is one that no buffer could hold: -1.
int SamplesPerFrame(const VideoInfo& control);

// clip1 gives the frame rate of the pause length and the frame count of the
// switch list; control gives everything about audio.
FilterSizes DeriveFilterSizes(const VideoInfo& clip1, const VideoInfo& control, float psec);

}  // namespace varnello
