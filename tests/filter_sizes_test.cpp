// What the filter derives from its settings at construction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter/filter_sizes.h"
#include "filter/messages.h"
#include "tests/support/test_clips.h"

namespace {

using testing_support::Description;
namespace construction = varnello::construction;

// Checks the numbers derived from clip settings and a pause length in seconds: pause frames,
// samples per frame, buffer bytes and switch list capacity. A table of cases feeds one
// parameterised test, which passes the same description as clip1 and control and expects either an
// error text or the four numbers. Two further tests give clip1 and control different rates, to
// show which of them each number comes from.
struct SizesCase {
  const char* name;
  unsigned fps_numerator, fps_denominator;  // of clip1 and the control
  int audio_rate, sample_type, frames;
  float psec;
  int pause_frames, samples_per_frame;
  int64_t audio_buffer_bytes, switch_list_capacity;
  const char* error;
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const SizesCase& c, std::ostream* os) { *os << c.name; }

class FilterSizesTest : public ::testing::TestWithParam<SizesCase> {};

TEST_P(FilterSizesTest, DerivesPauseLengthWindowAndBuffers) {
  const SizesCase& c = GetParam();
  VideoInfo vi = Description(c.frames, c.fps_numerator, c.fps_denominator);
  vi.audio_samples_per_second = c.audio_rate;
  vi.sample_type = c.sample_type;
  const varnello::FilterSizes sizes = varnello::DeriveFilterSizes(vi, vi, c.psec);
  // For a refused setting only the error text counts, so the zeros in those rows are placeholders
  // that are never compared.
  if (c.error) {
    EXPECT_STREQ(sizes.error, c.error);
    return;
  }
  EXPECT_EQ(sizes.error, nullptr) << sizes.error;
  EXPECT_EQ(sizes.pause_frames, c.pause_frames);
  EXPECT_EQ(sizes.samples_per_frame, c.samples_per_frame);
  EXPECT_EQ(sizes.audio_buffer_bytes, c.audio_buffer_bytes);
  EXPECT_EQ(sizes.switch_list_capacity, c.switch_list_capacity);
}

// NaN makes every ordered comparison false, so a range check written the wrong way round would let
// it through; the case expects it to be refused as too short.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = 1e30f;

// Frame counts are cut, not rounded: 2 s at 30000/1001 is 59.94, so 59, and 0.12f, slightly below
// 0.12, gives 2 at 25 fps. The window is 48000 / 25 = 1920 samples, or 3840 bytes at 16 bits. The
// expected capacities fit frames / (pause_frames + 2) + 1: 1000 / 52 + 1 = 20 and 100 / 4 + 1 =
// 26. In the last case 48000 x 100000 samples exceed an int, while the pause of 10 frames is long
// enough.
INSTANTIATE_TEST_SUITE_P(
    Settings, FilterSizesTest,
    ::testing::Values(
        SizesCase{"pal_two_seconds", 25, 1, 48000, SAMPLE_INT16, 1000, 2.0f, 50, 1920, 3840, 20, nullptr},
        SizesCase{"ntsc_two_seconds", 30000, 1001, 44100, SAMPLE_INT16, 1000, 2.0f, 59, 1471, 2942, 17, nullptr},
        SizesCase{"psec_just_below_two_frames", 25, 1, 48000, SAMPLE_INT16, 100, 0.08f, 0, 0, 0, 0,
                  construction::kPsecTooShort},
        SizesCase{"psec_two_frames", 25, 1, 48000, SAMPLE_INT16, 100, 0.12f, 2, 1920, 3840, 26, nullptr},
        SizesCase{"psec_zero", 25, 1, 48000, SAMPLE_INT16, 100, 0.0f, 0, 0, 0, 0, construction::kPsecTooShort},
        SizesCase{"psec_nan", 25, 1, 48000, SAMPLE_INT16, 100, kNaN, 0, 0, 0, 0, construction::kPsecTooShort},
        SizesCase{"psec_huge_saturates", 25, 1, 48000, SAMPLE_INT16, 100, kHuge, std::numeric_limits<int>::max(),
                  1920, 3840, 1, nullptr},
        SizesCase{"int8", 25, 1, 48000, SAMPLE_INT8, 100, 2.0f, 50, 1920, 1920, 2, nullptr},
        SizesCase{"int24", 25, 1, 48000, SAMPLE_INT24, 100, 2.0f, 50, 1920, 5760, 2, nullptr},
        SizesCase{"int32", 25, 1, 48000, SAMPLE_INT32, 100, 2.0f, 50, 1920, 7680, 2, nullptr},
        SizesCase{"float", 25, 1, 48000, SAMPLE_FLOAT, 100, 2.0f, 50, 1920, 7680, 2, nullptr},
        // Room for the count even when no pause fits in the clip.
        SizesCase{"clip_shorter_than_a_pause", 25, 1, 48000, SAMPLE_INT16, 10, 2.0f, 50, 1920, 3840, 1, nullptr},
        SizesCase{"empty_clip", 25, 1, 48000, SAMPLE_INT16, 0, 2.0f, 50, 1920, 3840, 1, nullptr},
        SizesCase{"unknown_sample_type", 25, 1, 48000, 3, 100, 2.0f, 0, 0, 0, 0,
                  construction::kUnsupportedSampleType},
        SizesCase{"audio_rate_below_frame_rate", 25, 1, 20, SAMPLE_INT16, 100, 2.0f, 0, 0, 0, 0,
                  construction::kTooFewSamplesPerFrame},
        // A window of samples just inside the int range is measured whole;
        // one beyond it is refused, not narrowed to a few samples.
        SizesCase{"window_at_int_max", 1, 1, std::numeric_limits<int>::max(), SAMPLE_INT8, 100, 2.0f, 2,
                  std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 26, nullptr},
        SizesCase{"window_beyond_int_range", 1, 100000, 48000, SAMPLE_INT16, 100, 1e6f, 0, 0, 0, 0,
                  construction::kCouldNotCreateBuffer}),
    [](const auto& info) { return std::string(info.param.name); });

// The rates differ so that a mix-up shows: the control's frame rate would give a pause of 59, and
// clip1's would give a window of 44100 / 25 = 1764 samples.
TEST(FilterSizes, TakesThePauseFromClip1AndTheWindowFromTheControl) {
  const VideoInfo clip1 = Description(1000, 25, 1);
  VideoInfo control = Description(1000, 30000, 1001);
  control.audio_samples_per_second = 44100;
  const varnello::FilterSizes sizes = varnello::DeriveFilterSizes(clip1, control, 2.0f);
  EXPECT_EQ(sizes.pause_frames, 50);
  EXPECT_EQ(sizes.samples_per_frame, 1471);
}

TEST(FilterSizes, ControlWithoutFrameRateHasNoSamplesPerFrame) {
  const VideoInfo clip1 = Description(100);
  VideoInfo control = clip1;
  // Clip1 keeps its frame rate, so the pause can still be derived; the zero numerator must end in
  // an error and not in a division by zero.
  control.fps_numerator = 0;
  EXPECT_STREQ(varnello::DeriveFilterSizes(clip1, control, 2.0f).error, construction::kTooFewSamplesPerFrame);
}

}  // namespace
