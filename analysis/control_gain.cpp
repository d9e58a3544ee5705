/*
 * Multiplies raw audio samples by a gain in place, holding each at the limits of its own format.
 * ApplyGain picks the format: 16 and 32-bit integers share ScaleAll, while 8-bit samples, which
 * are offset, and floats, which are not rounded, have loops of their own.
 */
#include "analysis/control_gain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "video_info.h"

namespace cli::analysis {
namespace {

// round(value × gain), held within [lowest, highest].
template <typename T>
T Scaled(double value, double gain, double lowest, double highest) {
  // Clamped while still a double, since casting an out-of-range double to an integer is undefined:
  // 20000 at gain 2 is 40000, held at 32767 for 16 bits.
  return static_cast<T>(std::clamp(std::nearbyint(value * gain), lowest, highest));
}

template <typename T>
void ScaleAll(uint8_t* bytes, int64_t count, double gain, double lowest, double highest) {
  for (int64_t i = 0; i < count; ++i) {
    T s;
    std::memcpy(&s, bytes + sizeof(T) * static_cast<size_t>(i), sizeof s);
    s = Scaled<T>(static_cast<double>(s), gain, lowest, highest);
    std::memcpy(bytes + sizeof(T) * static_cast<size_t>(i), &s, sizeof s);
  }
}

}  // namespace

void ApplyGain(void* samples, int64_t count, int sample_type, double gain) {
  if (gain == 1 || count <= 0) return;
  auto* bytes = static_cast<uint8_t*>(samples);
  switch (sample_type) {
    // At gain 2, byte 200 is 72 above silence, scales to 144, is held at 127 and stored as 255.
    case SAMPLE_INT8:
      // Unsigned, silent at 128.
      for (int64_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(128 + Scaled<int>(bytes[i] - 128.0, gain, -128, 127));
      break;
    case SAMPLE_INT16: ScaleAll<int16_t>(bytes, count, gain, -32768, 32767); break;
    case SAMPLE_INT32: ScaleAll<int32_t>(bytes, count, gain, -2147483648.0, 2147483647.0); break;
    case SAMPLE_FLOAT:
      for (int64_t i = 0; i < count; ++i) {
        float s;
        std::memcpy(&s, bytes + 4 * static_cast<size_t>(i), 4);
        s = static_cast<float>(std::clamp(static_cast<double>(s) * gain, -1.0, 1.0));
        std::memcpy(bytes + 4 * static_cast<size_t>(i), &s, 4);
      }
      break;
    default: break;
  }
}

}  // namespace cli::analysis
