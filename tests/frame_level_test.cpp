// The frame level on one scale for every sample type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filter/frame_level.h"
#include "video_info.h"

namespace {

// Measures how loud a window of samples is, from 0 for silence to 128 for full scale, whatever the
// sample type. Each case lists sample values as doubles, Encode packs them into the bytes of that
// type, and the function chosen by FrameLevelFor must return the expected level in both its
// vectorized and its portable form. A random test compares the two 16-bit forms with each other,
// and the last test covers types that have no function.
struct LevelCase {
  const char* name;
  int sample_type;
  std::vector<double> samples;  // raw sample values of the type
  int level;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// Values must fit the target type, since the casts do not clamp. The 16-bit, 32-bit and float
// samples are copied in the machine's byte order, while the 24-bit ones are laid out low byte
// first by hand.
std::vector<uint8_t> Encode(int sample_type, const std::vector<double>& samples) {
  std::vector<uint8_t> bytes;
  for (double v : samples) {
    uint8_t raw[4];
    int size = 0;
    if (sample_type == SAMPLE_INT8) {
      raw[0] = static_cast<uint8_t>(v);
      size = 1;
    } else if (sample_type == SAMPLE_INT16) {
      const auto s = static_cast<int16_t>(v);
      // The assignment inside the call sets both the number of bytes copied here and the number
      // appended below.
      std::memcpy(raw, &s, size = 2);
    } else if (sample_type == SAMPLE_INT24) {
      const auto s = static_cast<int32_t>(v);
      // Dropping the top byte of the 32-bit value keeps the sign in bit 23: -8388608 becomes the
      // bytes 00 00 80.
      raw[0] = static_cast<uint8_t>(s), raw[1] = static_cast<uint8_t>(s >> 8), raw[2] = static_cast<uint8_t>(s >> 16);
      size = 3;
    } else if (sample_type == SAMPLE_INT32) {
      const auto s = static_cast<int32_t>(v);
      std::memcpy(raw, &s, size = 4);
    } else {
      const auto f = static_cast<float>(v);
      std::memcpy(raw, &f, size = 4);
    }
    bytes.insert(bytes.end(), raw, raw + size);
  }
  return bytes;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class FrameLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(FrameLevelTest, MeasuresTheMeanDistanceFromSilenceRoundedUp) {
  const LevelCase& c = GetParam();
  const std::vector<uint8_t> bytes = Encode(c.sample_type, c.samples);
  for (bool vectorized : {true, false}) {
    const varnello::FrameLevelFn level = varnello::FrameLevelFor(c.sample_type, vectorized);
    ASSERT_NE(level, nullptr);
    // The second argument counts samples, not bytes, so it comes from the case and not from the
    // encoded buffer.
    EXPECT_EQ(level(bytes.data(), static_cast<int>(c.samples.size())), c.level) << "vectorized " << vectorized;
  }
}

TEST(FrameLevel, VectorizedAndPortable16BitAgreeOnEveryWindow) {
  // The fixed seed repeats the same windows from run to run with one standard library; another
  // library's distributions may draw different numbers.
  std::mt19937 random(99);
  std::uniform_int_distribution<int> sample(-32768, 32767), extreme(0, 7);
  const varnello::FrameLevelFn fast = varnello::FrameLevelFor(SAMPLE_INT16, true);
  const varnello::FrameLevelFn plain = varnello::FrameLevelFor(SAMPLE_INT16, false);
  // Lengths 15, 16 and 17 lie around a block of 16 samples, and the two longest are odd, so
  // samples are left over after whole blocks.
  for (int length : {1, 15, 16, 17, 1920, 32768 + 5, 70001}) {
    std::vector<int16_t> window(static_cast<size_t>(length));
    for (int trial = 0; trial < 20; ++trial) {
      // Some windows loud, some quiet, with full-scale negative samples mixed in.
      const int scale = 1 << (trial % 16);
      for (int16_t& s : window)
        s = extreme(random) == 0 ? INT16_MIN : static_cast<int16_t>(sample(random) % scale);
      ASSERT_EQ(fast(window.data(), length), plain(window.data(), length)) << length << " " << trial;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FrameLevelTest,
    ::testing::Values(
        // 8-bit: the distance of each byte from 128.
        LevelCase{"int8_mixed", SAMPLE_INT8, {0x80, 0x83, 0x7D, 0x81}, 2},
        LevelCase{"int8_extremes", SAMPLE_INT8, {0x00, 0xFF, 0x40, 0xC0}, 96},
        LevelCase{"int8_small", SAMPLE_INT8, {0x7F, 0x80, 0x81, 0x82}, 1},
        LevelCase{"int8_silence", SAMPLE_INT8, {0x80, 0x80, 0x80, 0x80}, 0},
        LevelCase{"int8_zero_bytes", SAMPLE_INT8, {0, 0, 0, 0}, 128},
        // 16-bit: |s| / 256.
        LevelCase{"int16_silence", SAMPLE_INT16, {0, 0, 0, 0}, 0},
        LevelCase{"int16_full_scale", SAMPLE_INT16, {-32768, -32768}, 128},
        LevelCase{"int16_positive_full_scale", SAMPLE_INT16, {32767, -32768}, 128},
        LevelCase{"int16_between", SAMPLE_INT16, {1000, -1000}, 4},  // 3.9 up
        LevelCase{"int16_exact", SAMPLE_INT16, {512, -512, 512, -512}, 2},
        LevelCase{"int16_barely_above_silence", SAMPLE_INT16, {1, 0, 0, 0}, 1},
        // 24-bit: |s| / 65536, little-endian with the sign in the top byte.
        LevelCase{"int24_silence", SAMPLE_INT24, {0, 0}, 0},
        LevelCase{"int24_full_scale", SAMPLE_INT24, {-8388608}, 128},
        LevelCase{"int24_between", SAMPLE_INT24, {65536 * 10, -65536 * 20}, 15},
        // 32-bit: |s| / 2^24.
        LevelCase{"int32_silence", SAMPLE_INT32, {0}, 0},
        LevelCase{"int32_full_scale", SAMPLE_INT32, {-2147483648.0, -2147483648.0}, 128},
        LevelCase{"int32_between", SAMPLE_INT32, {16777216.0 * 3, -16777216.0 * 3}, 3},
        // Float: |f| × 128, at most 128; a non-finite sample counts 128.
        LevelCase{"float_silence", SAMPLE_FLOAT, {0, -0.0}, 0},
        LevelCase{"float_full_scale", SAMPLE_FLOAT, {1.0, -1.0}, 128},
        LevelCase{"float_over_full_scale", SAMPLE_FLOAT, {4.0, -3.0}, 128},
        LevelCase{"float_between", SAMPLE_FLOAT, {0.25, -0.2}, 29},  // (32 + 25.6) / 2 up
        LevelCase{"float_exact", SAMPLE_FLOAT, {0.5, -0.5}, 64},
        LevelCase{"float_tiny", SAMPLE_FLOAT, {1e-30, 0}, 1},
        LevelCase{"float_nan", SAMPLE_FLOAT, {kNaN, 0}, 64},
        LevelCase{"float_infinity", SAMPLE_FLOAT, {-kInf}, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLevelFor, HasNoFunctionForAnUnknownSampleType) {
  // A null result is how an unknown type is reported, so callers have to test the pointer before
  // calling through it.
  for (int type : {0, 3, 32, -1}) EXPECT_EQ(varnello::FrameLevelFor(type), nullptr) << type;
}

}  // namespace
