// One output timeline for every input: pictures are placed by their
// timestamps, and each output frame shows, from every camera, the picture
// that is on screen at that frame's time.
#pragma once

#include <cstdint>

#include "probe/frame_times.h"

namespace cli::timeline {

// The frame of `times` on screen `offset` seconds after frame n of a
// timeline at `fps` starts (the frame's time minus the offset, that is);
// the first frame before it starts, the last after the end.
int FrameOnScreen(const probe::FrameTimes& times, probe::Fraction fps, int64_t n, probe::Fraction offset = {0, 1});

// Whether the file has a picture on screen at that time: it has started and
// not yet ended.
bool Covers(const probe::FrameTimes& times, probe::Fraction fps, int64_t n, probe::Fraction offset = {0, 1});

// Output frames at `fps` that a stretch of `seconds` covers, to the nearest.
int FramesCovering(probe::Fraction seconds, probe::Fraction fps);

}  // namespace cli::timeline
