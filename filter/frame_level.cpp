#include "frame_level.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "video_info.h"

namespace varnello {
namespace {

// ceil(total / (count × unit)): the mean distance, in 8-bit steps, rounded up.
template <typename Sum>
int MeanRoundedUp(Sum total, int count, Sum unit) {
  const Sum divisor = static_cast<Sum>(count) * unit;
  return static_cast<int>((total + divisor - 1) / divisor);
}

int Level8(const void* samples, int count) {
  // Unsigned 8-bit audio is silent at 128.
  const auto* bytes = static_cast<const uint8_t*>(samples);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += static_cast<uint64_t>(std::abs(bytes[i] - 128));
  return MeanRoundedUp<uint64_t>(total, count, 1);
}

int Level16(const void* samples, int count) {
  const auto* bytes = static_cast<const uint8_t*>(samples);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, bytes + 2 * static_cast<size_t>(i), sizeof s);
    total += static_cast<uint64_t>(std::abs(static_cast<int32_t>(s)));
  }
  return MeanRoundedUp<uint64_t>(total, count, 1u << 8);
}

int Level24(const void* samples, int count) {
  const auto* bytes = static_cast<const uint8_t*>(samples);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 3 * static_cast<size_t>(i);
    // Little-endian, sign taken from the top byte.
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                           (static_cast<uint32_t>(static_cast<int8_t>(p[2])) << 16));
    total += static_cast<uint64_t>(std::abs(s));
  }
  return MeanRoundedUp<uint64_t>(total, count, 1u << 16);
}

int Level32(const void* samples, int count) {
  const auto* bytes = static_cast<const uint8_t*>(samples);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    int32_t s;
    std::memcpy(&s, bytes + 4 * static_cast<size_t>(i), sizeof s);
    total += static_cast<uint64_t>(std::llabs(static_cast<int64_t>(s)));
  }
  return MeanRoundedUp<uint64_t>(total, count, 1u << 24);
}

int LevelFloat(const void* samples, int count) {
  // Each distance is held as a fixed-point fraction of full scale in units of
  // 2^-63, rounded up. That is exact for every sample of magnitude 2^-40 or
  // more, and a full-scale, larger or non-finite sample counts 2^63.
  constexpr double kUnitsPerFullScale = 9223372036854775808.0;  // 2^63
  const auto* bytes = static_cast<const uint8_t*>(samples);
  unsigned __int128 total = 0;
  for (int i = 0; i < count; ++i) {
    float f;
    std::memcpy(&f, bytes + 4 * static_cast<size_t>(i), sizeof f);
    const double magnitude = std::fabs(static_cast<double>(f));
    const uint64_t units = (std::isfinite(magnitude) && magnitude < 1.0)
                               ? static_cast<uint64_t>(std::ceil(magnitude * kUnitsPerFullScale))
                               : static_cast<uint64_t>(1) << 63;
    total += units;
  }
  // Full scale is 128 steps of 2^56 units each.
  return MeanRoundedUp<unsigned __int128>(total, count, static_cast<unsigned __int128>(1) << 56);
}

}  // namespace

FrameLevelFn FrameLevelFor(int sample_type) {
  switch (sample_type) {
    case SAMPLE_INT8: return Level8;
    case SAMPLE_INT16: return Level16;
    case SAMPLE_INT24: return Level24;
    case SAMPLE_INT32: return Level32;
    case SAMPLE_FLOAT: return LevelFloat;
    default: return nullptr;
  }
}

}  // namespace varnello
