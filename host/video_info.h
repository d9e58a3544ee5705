// The clip description record, laid out as hosts of the 2.5 interface lay it out.
#pragma once

#include <cstdint>
#include <limits>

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
  // The product is formed in 128 bits so that no description can overflow it;
  // a result beyond the 64-bit range saturates.
  int64_t AudioSamplesFromFrames(int64_t frames) const {
    if (fps_numerator == 0 || !HasVideo()) return 0;
    const __int128 samples = static_cast<__int128>(frames) * audio_samples_per_second *
                             fps_denominator / fps_numerator;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    if (samples > kMax) return kMax;
    if (samples < kMin) return kMin;
    return static_cast<int64_t>(samples);
  }
};
