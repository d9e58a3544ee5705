// The loudness of one frame's window of mono control audio.
//
// Every sample type is measured on the same scale: a sample's distance from
// silence is its magnitude scaled to the 8-bit range (0 to 128), and the
// level is the mean distance over the window, rounded up. Silence measures 0
// and full scale 128 whatever the type.
#pragma once

namespace varnello {

// Level of `count` (at least 1) samples at `samples`.
using FrameLevelFn = int (*)(const void* samples, int count);

// The level function for a sample type; nullptr for a type of unknown size.
// 16-bit audio is measured with AVX2 where the processor has it, unless
// `vectorized` is false; both give the same levels.
FrameLevelFn FrameLevelFor(int sample_type, bool vectorized = true);

}  // namespace varnello
