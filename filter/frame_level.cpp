#include "frame_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

// The AVX2 path, on x86-64. Compilers in Microsoft mode declare the AVX2
// intrinsics only in a unit built for AVX2 as a whole, so there the portable
// loop measures (the same levels).
#if defined(__x86_64__) && !defined(_MSC_VER)
#define VARNELLO_LEVEL16_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "video_info.h"

namespace varnello {
namespace {

// ceil(total / (count × unit)): the mean distance, in 8-bit steps, rounded up.
template <typename Sum>
int MeanRoundedUp(Sum total, int count, Sum unit) {
  const Sum divisor = static_cast<Sum>(count) * unit;
  return static_cast<int>((total + divisor - 1) / divisor);
}

// Sums the distances over the window. The inner loop adds into 32 bits,
// which a block of 65536 distances of at most 32768 cannot overflow, so that
// the compiler can keep many sums in one vector register.
template <typename Distance>
uint64_t SumOfDistances(const uint8_t* bytes, int count, size_t sample_bytes, Distance distance) {
  constexpr int kBlock = 1 << 16;
  uint64_t total = 0;
  for (int from = 0; from < count; from += kBlock) {
    const int to = count - from < kBlock ? count : from + kBlock;
    uint32_t block = 0;
    for (int i = from; i < to; ++i) block += distance(bytes + static_cast<size_t>(i) * sample_bytes);
    total += block;
  }
  return total;
}

int Level8(const void* samples, int count) {
  // Unsigned 8-bit audio is silent at 128.
  const uint64_t total = SumOfDistances(static_cast<const uint8_t*>(samples), count, 1, [](const uint8_t* p) {
    return static_cast<uint32_t>(std::abs(static_cast<int>(*p) - 128));
  });
  return MeanRoundedUp<uint64_t>(total, count, 1);
}

// The distance of the 16-bit sample at p.
uint32_t Distance16(const uint8_t* p) {
  int16_t s;
  std::memcpy(&s, p, sizeof s);
  return static_cast<uint32_t>(std::abs(static_cast<int32_t>(s)));
}

int Level16Portable(const void* samples, int count) {
  const uint64_t total = SumOfDistances(static_cast<const uint8_t*>(samples), count, 2, Distance16);
  return MeanRoundedUp<uint64_t>(total, count, 1u << 8);
}

#if VARNELLO_LEVEL16_AVX2
// Whether the processor and the system support AVX2. Asked with cpuid when a
// filter is built, not by the compiler's start-up check: nothing of the
// module runs when it loads.
bool HasAvx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return false;  // the system saves the vector registers
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

// Sixteen samples a step: each sample times its own sign (vpsignw gives
// +1, -1 or 0) is its magnitude, and vpmaddwd forms those products in 32
// bits, two samples to a lane, so that even -32768 counts 32768.
__attribute__((target("avx2"))) int Level16Avx2(const void* samples, int count) {
  const auto* p = static_cast<const uint8_t*>(samples);
  const __m256i ones = _mm256_set1_epi16(1);
  uint64_t total = 0;
  int i = 0;
  while (count - i >= 16) {
    // Blocks short enough that no 32-bit lane passes 2^31: 2048 steps of at most 65536.
    __m256i sums = _mm256_setzero_si256();
    const int block_end = i + std::min((count - i) / 16, 2048) * 16;
    for (; i < block_end; i += 16) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * static_cast<size_t>(i)));
      sums = _mm256_add_epi32(sums, _mm256_madd_epi16(s, _mm256_sign_epi16(ones, s)));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    for (uint32_t lane : lanes) total += lane;
  }
  total += SumOfDistances(p + 2 * static_cast<size_t>(i), count - i, 2, Distance16);
  return MeanRoundedUp<uint64_t>(total, count, 1u << 8);
}
#endif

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
  // The sum reaches count × 2^63 < 2^94: two 64-bit words.
  uint64_t low = 0, high = 0;
  for (int i = 0; i < count; ++i) {
    float f;
    std::memcpy(&f, bytes + 4 * static_cast<size_t>(i), sizeof f);
    const double magnitude = std::fabs(static_cast<double>(f));
    const uint64_t units = (std::isfinite(magnitude) && magnitude < 1.0)
                               ? static_cast<uint64_t>(std::ceil(magnitude * kUnitsPerFullScale))
                               : static_cast<uint64_t>(1) << 63;
    low += units;
    high += low < units;
  }
  // Full scale is 128 steps of 2^56 units each. ceil(total / (count × 2^56))
  // is ceil(ceil(total / 2^56) / count), and total / 2^56 < 2^38.
  constexpr uint64_t kStepMask = (static_cast<uint64_t>(1) << 56) - 1;
  const uint64_t steps = (high << 8 | low >> 56) + ((low & kStepMask) != 0);
  return MeanRoundedUp<uint64_t>(steps, count, 1);
}

}  // namespace

FrameLevelFn FrameLevelFor(int sample_type, bool vectorized) {
  switch (sample_type) {
    case SAMPLE_INT8: return Level8;
    case SAMPLE_INT16:
#if VARNELLO_LEVEL16_AVX2
      if (vectorized && HasAvx2()) return Level16Avx2;
#else
      (void)vectorized;
#endif
      return Level16Portable;
    case SAMPLE_INT24: return Level24;
    case SAMPLE_INT32: return Level32;
    case SAMPLE_FLOAT: return LevelFloat;
    default: return nullptr;
  }
}

}  // namespace varnello
