// The module's 64-bit arithmetic against the same sums formed in 128 bits,
// which the Windows compilers lack and Linux has: the audio position of a
// frame and the level of float audio, on their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filter/frame_level.h"
#include "video_info.h"

namespace {

// Two reference functions redo the module's sums in plain 128-bit arithmetic, and the tests demand
// equal results from the module. Audio positions are checked on a table of edge cases and then on
// a random sweep, both through Description, which packs the rates into a VideoInfo. Float levels
// are checked on whole windows of samples, with sums that outgrow 64 bits.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t WideSamplesFromFrames(int64_t frames, int rate, unsigned num, unsigned den) {
  if (num == 0) return 0;
  // Casting frames first makes the whole product 128-bit; it stays within 2^63 * 2^31 * 2^32 =
  // 2^126, so it cannot overflow. Division truncates toward zero: 7 frames at 48000 Hz and
  // 30000/1001 give 11211.2, so 11211, and -7 frames give -11211.
  const __int128 samples = static_cast<__int128>(frames) * rate * den / num;
  if (samples > kMax) return kMax;
  if (samples < kMin) return kMin;
  return static_cast<int64_t>(samples);
}

VideoInfo Description(int rate, unsigned num, unsigned den) {
  VideoInfo vi{};
  vi.width = 64;
  vi.height = 48;
  vi.fps_numerator = num;
  vi.fps_denominator = den;
  vi.audio_samples_per_second = rate;
  return vi;
}

struct PositionCase {
  const char* name;
  int64_t frames;
  int rate;
  unsigned num, den;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class AudioPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(AudioPositionTest, EqualsTheWideForm) {
  const PositionCase& c = GetParam();
  EXPECT_EQ(Description(c.rate, c.num, c.den).AudioSamplesFromFrames(c.frames),
            WideSamplesFromFrames(c.frames, c.rate, c.num, c.den));
}

constexpr unsigned kUMax = std::numeric_limits<unsigned>::max();
constexpr int kIMax = std::numeric_limits<int>::max();
constexpr int kIMin = std::numeric_limits<int>::min();

// The cases around the limits sit on both sides of saturation: (kMax / 2 + 1) * 2 is 2^63, one too
// many, and becomes kMax, while kMin / 2 * 2 is kMin itself and needs no clamping. Two negative
// factors, kMin frames at rate kIMin, must saturate high.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, AudioPositionTest,
    ::testing::Values(PositionCase{"zero_frames", 0, 48000, 25, 1}, PositionCase{"one_pal_frame", 1, 48000, 25, 1},
                      PositionCase{"ntsc_truncates", 7, 48000, 30000, 1001},
                      PositionCase{"negative_truncates_toward_zero", -7, 48000, 30000, 1001},
                      PositionCase{"an_hour_of_ntsc", 107892, 44100, 30000, 1001},
                      PositionCase{"largest_everything_saturates", kMax, kIMax, 1, kUMax},
                      PositionCase{"lowest_frames_saturates_low", kMin, kIMax, 1, kUMax},
                      PositionCase{"lowest_frames_lowest_rate_saturates_high", kMin, kIMin, 1, kUMax},
                      PositionCase{"negative_rate", 1000, -48000, 25, 1},
                      PositionCase{"product_beyond_64_bits_divided_back", kMax, kIMax, kUMax, kUMax},
                      PositionCase{"exactly_the_largest", kMax, 1, 1, 1},
                      PositionCase{"exactly_the_lowest", kMin, 1, 1, 1},
                      PositionCase{"lowest_plus_one_negated", kMin + 1, -1, 1, 1},
                      PositionCase{"one_past_the_largest", kMax / 2 + 1, 2, 1, 1},
                      PositionCase{"reaches_the_lowest_exactly", kMin / 2, 2, 1, 1},
                      PositionCase{"one_below_the_lowest", kMin / 2 - 1, 2, 1, 1},
                      PositionCase{"largest_denominator_rate", 3, kIMax, kUMax, 1},
                      PositionCase{"no_frame_rate", 5, 48000, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioPositionSweep, RandomDescriptionsEqualTheWideForm) {
  // A fixed seed, so a failure comes back on the next run with the same values.
  std::mt19937_64 random(20261219);
  for (int i = 0; i < 200000; ++i) {
    // Magnitudes spread over every width, so that each limb carries.
    const int64_t frames = static_cast<int64_t>(random() >> (random() % 64));
    const int64_t signed_frames = (random() & 1) ? frames : -frames;
    // The shift leaves between 1 and 32 bits; with all 32 the top bit may be set, which makes the
    // rate negative.
    const int rate = static_cast<int>(static_cast<uint32_t>(random() >> (32 + random() % 32)));
    // The low bit keeps num from being 0, which would skip the division; the table's no_frame_rate
    // covers that case.
    const unsigned num = static_cast<unsigned>(random() >> (32 + random() % 32)) | 1u;
    const unsigned den = static_cast<unsigned>(random() >> (32 + random() % 32));
    ASSERT_EQ(Description(rate, num, den).AudioSamplesFromFrames(signed_frames),
              WideSamplesFromFrames(signed_frames, rate, num, den))
        << signed_frames << " " << rate << " " << num << "/" << den;
  }
}

// The float level with its sum in 128 bits: the units of each sample as the
// filter counts them, the mean rounded up in 8-bit steps.
int WideFloatLevel(const std::vector<float>& samples) {
  // Two full-scale samples already make 2^64, so a 64-bit total would wrap.
  unsigned __int128 total = 0;
  for (float f : samples) {
    const double magnitude = std::fabs(static_cast<double>(f));
    // A sample counts in units of 2^-63 of full scale, rounded up, so anything above zero counts
    // at least one. NaN, infinities and magnitudes of 1 or more count as full scale, 2^63; the
    // test for them comes first because converting such values to an integer would be undefined.
    total += (std::isfinite(magnitude) && magnitude < 1.0)
                 ? static_cast<uint64_t>(std::ceil(magnitude * 9223372036854775808.0))
                 : static_cast<uint64_t>(1) << 63;
  }
  // One step is 2^56 units, so full scale is level 128. Adding divisor - 1 rounds up: {1/128, 0}
  // totals 2^56 against a divisor of 2^57, half a step, and gives 1, while silence stays 0. The
  // window must not be empty, or the divisor is 0.
  const unsigned __int128 divisor = static_cast<unsigned __int128>(samples.size()) << 56;
  return static_cast<int>((total + divisor - 1) / divisor);
}

TEST(FloatLevel, EqualsTheWideSumOnSumsBeyond64Bits) {
  const auto level = varnello::FrameLevelFor(SAMPLE_FLOAT);
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  std::vector<std::vector<float>> windows = {
      {0.0f},
      {1e-30f},                              // one unit: rounds up to the first step
      {1.0f / 128, 0.0f},                    // exactly one step over two samples
      {1.0f / 128 + 1e-7f, 0.0f, 0.0f},      // just over a step
      std::vector<float>(1 << 20, 1.0f),     // 2^20 full-scale samples: 2^83 units
      std::vector<float>(1 << 20, -kInf),
      std::vector<float>(3, kNan),
      std::vector<float>((1 << 20) + 7, 0.999999f),
  };
  std::vector<float> mixed(100003);
  for (float& f : mixed) f = any(random);
  // The generator stays within -1 to 1, so a value out of range, a NaN and one smaller than a unit
  // are put in by hand among ordinary samples.
  mixed[5] = 2.0f, mixed[77] = kNan, mixed[900] = 1e-20f;
  windows.push_back(mixed);
  for (size_t w = 0; w < windows.size(); ++w) {
    const std::vector<float>& samples = windows[w];
    EXPECT_EQ(level(samples.data(), static_cast<int>(samples.size())), WideFloatLevel(samples)) << "window " << w;
  }
}

}  // namespace
