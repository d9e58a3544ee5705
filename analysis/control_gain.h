// The control's samples scaled by a gain before the filter measures them,
// so that a threshold in dBFS falls on a step of the filter's scale (see
// analysis/threshold.h). Scaled samples saturate at full scale.
#pragma once

#include <cstdint>

namespace cli::analysis {

// Scales `count` samples of `sample_type` (8, 16, 32-bit or float) in
// place, rounding to the nearest and saturating; nothing for gain 1.
void ApplyGain(void* samples, int64_t count, int sample_type, double gain);

}  // namespace cli::analysis
