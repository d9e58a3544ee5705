// A frame's pictures lent to a libav encoder without a copy: an AVFrame
// whose planes are the frame's own, the frame kept alive until the encoder
// lets the picture go.
#pragma once

#include "frameserver/frames.h"
#include "libav/libav_handles.h"

namespace cli::output {

// The pictures of `frame`, `width` x `height` in libav's pixel format
// `format`, which its planes are in (in libav's plane order); nullptr where
// libav cannot hold it.
libav::FramePtr LentPicture(const PVideoFrame& frame, int format, int width, int height);

}  // namespace cli::output
