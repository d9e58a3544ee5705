// The clip description record, laid out as hosts of the 2.5 interface lay it out.
#pragma once

#include <cstdint>

// Colour spaces: pixel_type values. The planar YUV ones have the top bit set.
constexpr int CS_BGR24 = 0x50000001;
constexpr int CS_BGR32 = 0x50000002;
constexpr int CS_YUY2 = 0x60000004;
constexpr int CS_YV12 = static_cast<int>(0xA0000008u);
constexpr int CS_I420 = static_cast<int>(0xA0000010u);

// Audio sample types.
constexpr int SAMPLE_INT8 = 1;
constexpr int SAMPLE_INT16 = 2;
constexpr int SAMPLE_INT24 = 4;
constexpr int SAMPLE_INT32 = 8;
constexpr int SAMPLE_FLOAT = 16;

struct VideoInfo {
  int width;  // 0: no video
  int height;
  unsigned fps_numerator;
  unsigned fps_denominator;
  int num_frames;
  int pixel_type;
  int audio_samples_per_second;  // 0: no audio
  int sample_type;
  int64_t num_audio_samples;
  int nchannels;
  int image_type;

  bool HasVideo() const { return width != 0; }
  bool HasAudio() const { return audio_samples_per_second != 0; }
  bool IsColorSpace(int cs) const { return (pixel_type & cs) == cs; }

  int BytesPerChannelSample() const {
    switch (sample_type) {
      case SAMPLE_INT8: return 1;
      case SAMPLE_INT16: return 2;
      case SAMPLE_INT24: return 3;
      case SAMPLE_INT32:
      case SAMPLE_FLOAT: return 4;
      default: return 0;
    }
  }

  // frames × rate × fps_denominator / fps_numerator, truncated toward zero.
  // Exact for every description: the product is formed in four 32-bit
  // limbs (no compiler of the interface's platforms has a common 128-bit
  // type), and a result beyond the 64-bit range saturates.
  int64_t AudioSamplesFromFrames(int64_t frames) const {
    if (fps_numerator == 0 || !HasVideo()) return 0;
    // |rate| < 2^31 and fps_denominator < 2^32: the scale fits in 64 bits.
    const int64_t scale = static_cast<int64_t>(audio_samples_per_second) * fps_denominator;
    const bool negative = (frames < 0) != (scale < 0);
    const uint64_t quotient_high_limit = negative ? (uint64_t{1} << 63) : static_cast<uint64_t>(INT64_MAX);
    uint64_t magnitude = 0;
    if (!MagnitudeOfQuotient(Magnitude(frames), Magnitude(scale), fps_numerator, quotient_high_limit, magnitude))
      return negative ? INT64_MIN : INT64_MAX;
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  }

 private:
  static uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

  // a × b / d, truncated, into `quotient` when it is at most `limit`;
  // false when it is larger.
  static bool MagnitudeOfQuotient(uint64_t a, uint64_t b, uint32_t d, uint64_t limit, uint64_t& quotient) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    // The 128-bit product as limbs p[3] p[2] p[1] p[0], most significant first.
    const uint64_t low = a0 * b0, mid1 = a1 * b0, mid2 = a0 * b1, high = a1 * b1;
    const uint64_t carry_mid = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
    const uint64_t upper = high + (mid1 >> 32) + (mid2 >> 32) + (carry_mid >> 32);
    const uint32_t limbs[4] = {static_cast<uint32_t>(upper >> 32), static_cast<uint32_t>(upper),
                               static_cast<uint32_t>(carry_mid), static_cast<uint32_t>(low)};
    // Long division by a 32-bit divisor: every partial dividend is below d × 2^32.
    uint64_t remainder = 0;
    uint32_t q[4];
    for (int i = 0; i < 4; ++i) {
      const uint64_t part = (remainder << 32) | limbs[i];
      q[i] = static_cast<uint32_t>(part / d);
      remainder = part % d;
    }
    if (q[0] != 0 || q[1] != 0) return false;
    quotient = (static_cast<uint64_t>(q[2]) << 32) | q[3];
    return quotient <= limit;
  }
};
