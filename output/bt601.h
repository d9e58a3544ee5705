// RGB to BT.601 limited-range YCbCr, in fixed point.
#pragma once

#include <cstdint>

namespace cli::output {

inline uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 128) / 256 + 16); }
inline uint8_t Cb(int r, int g, int b) { return static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128); }
inline uint8_t Cr(int r, int g, int b) { return static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 128) / 256 + 128); }

}  // namespace cli::output
