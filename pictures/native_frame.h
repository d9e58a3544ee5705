// Frames whose planes are in a libav pixel format of their own (10 bits,
// 4:2:2), held by an AVFrame that the frame keeps alive: copies of a
// decoder's picture, and black.
#pragma once

#include <cstdint>
#include <vector>

#include "frameserver/frames.h"

namespace cli::pictures {

// The planes of a picture of `format` (AVPixelFormat) and size with these
// pitches: each plane's bytes per row and rows.
std::vector<frameserver::PlaneLayout> NativeLayouts(int format, int width, int height, const int* pitches);

// A VideoFrame::Borrowing frame with its own copy of the picture in `data`
// (planes with `pitches`, as a decoder gives them, valid only during the
// call). Throws std::bad_alloc when the copy cannot be held.
PVideoFrame NativeFrameCopy(const uint8_t* const* data, const int* pitches, int format, int width, int height,
                            frameserver::FrameTag tag);

// A black picture in `format`, a planar YUV format: limited-range black at
// its bit depth (16 and 128, scaled).
PVideoFrame NativeBlackFrame(int format, int width, int height, frameserver::FrameTag tag);

}  // namespace cli::pictures
