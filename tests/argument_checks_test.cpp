// The script function's argument checks, through the project's host: their
// order, their exact messages, and the values that pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ObservedClip;
using testing_support::Description;
using testing_support::ErrorOf;
using testing_support::Host;

// One row of the table: an edit applied to three equal clip descriptions, the named arguments of
// the call, and the exact error text expected from it.
struct CheckCase {
  // Doubles as the last part of the googletest name, so it has to be unique in the table and made
  // of letters, digits and underscores only.
  const char* name;
  // Edits the descriptions in place, in the order of the script's clip arguments. A row leaves the
  // ones it does not touch unnamed.
  std::function<void(VideoInfo& clip1, VideoInfo& clip2, VideoInfo& control)> describe;
  // An empty list leaves psec, plevel and switchat at their defaults. The value's type matters
  // too: rows pass both -0.5f and -1 for psec, because the range check has to catch an int given
  // for a float parameter as well.
  std::vector<NamedArgument> named;
  const char* message;  // "" when the call succeeds
};

// googletest finds this by argument-dependent lookup; without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Any ordered comparison with NaN is false, so a check written as psec < minimum would let it
// through, while !(psec >= minimum) rejects it. The two NaN rows hold the checks to the second
// form.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// For rows that are about the numbers: the clips stay alike and pass their checks, so the call
// gets as far as psec, plevel and switchat.
void Same(VideoInfo&, VideoInfo&, VideoInfo&) {}

class ArgumentChecksTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ArgumentChecksTest, FirstFailingCheckRaisesItsMessage) {
  const CheckCase& c = GetParam();
  // These must pass on their own, as the "defaults" row shows they do; otherwise a row's message
  // could come from something other than its own edit.
  VideoInfo a = Description(100), b = Description(100), control = Description(100);
  // Has to run before the clips below are built from the descriptions.
  c.describe(a, b, control);
  Host host;
  // The plain pointers are kept only to read the counts afterwards; ownership goes to the PClips.
  auto* clip1 = new ObservedClip(a, 1);
  auto* clip2 = new ObservedClip(b, 2);
  auto* ctrl = new ObservedClip(control, 3);
  // Each PClip holds one reference, which is the count of 1 expected at the end. It also keeps the
  // clip alive while that count is read.
  PClip p1(clip1), p2(clip2), pc(ctrl);
  // The filter from a successful call is a temporary that dies inside the lambda, so its
  // references are gone before the counts are read. The whole text is compared, including blanks
  // such as the one that ends "psec must be positive ".
  EXPECT_EQ(ErrorOf([&] { host.Varnello(p1, p2, pc, c.named); }), c.message);
  // Success or failure, the call leaves no reference behind.
  EXPECT_EQ(clip1->references(), 1);
  // Rows such as psec = 0 pass CheckArguments and fail later, so this also covers references taken
  // by a filter whose creation was broken off.
  EXPECT_EQ(clip2->references(), 1);
  EXPECT_EQ(ctrl->references(), 1);
}

// Rows with two faults pin the order of the checks. For example, 99 frames together with YUY2 must
// report the length, and pixel type 0 with width 0 must report the color format, since the video
// check comes later. In "numbers_checked_in_order" all three numbers are out of range and psec is
// reported although it is named last. The final two rows pass CheckArguments and are refused
// afterwards. A new row belongs with a message that only its own edit can cause, unless it tests
// the order.
INSTANTIATE_TEST_SUITE_P(
    Calls, ArgumentChecksTest,
    ::testing::Values(
        CheckCase{"defaults", Same, {}, ""},
        CheckCase{"clip2_length", [](auto&, auto& b, auto&) { b.num_frames = 99; }, {},
                  "Varnello:Clips are of different length"},
        CheckCase{"control_length", [](auto&, auto&, auto& c) { c.num_frames = 101; }, {},
                  "Varnello:Clips are of different length"},
        CheckCase{"length_wins_over_format",
                  [](auto&, auto& b, auto&) { b.num_frames = 99, b.pixel_type = CS_YUY2; }, {},
                  "Varnello:Clips are of different length"},
        CheckCase{"pixel_types", [](auto&, auto& b, auto&) { b.pixel_type = CS_YUY2; }, {},
                  "Varnello:Clips have differing pixel_types"},
        CheckCase{"no_color_format_before_no_video",
                  [](auto& a, auto& b, auto&) { a.pixel_type = b.pixel_type = 0, a.width = b.width = 0; }, {},
                  "Varnello: This color format is not supported here"},
        CheckCase{"width", [](auto&, auto& b, auto&) { b.width = 32; }, {},
                  "Varnello: The heights/widths of clips are unequal"},
        CheckCase{"height", [](auto&, auto& b, auto&) { b.height = 24; }, {},
                  "Varnello: The heights/widths of clips are unequal"},
        CheckCase{"control_without_audio", [](auto&, auto&, auto& c) { c.audio_samples_per_second = 0; }, {},
                  "Varnello: The control clip either does not have audio or not mono"},
        CheckCase{"control_stereo", [](auto&, auto&, auto& c) { c.nchannels = 2; }, {},
                  "Varnello: The control clip either does not have audio or not mono"},
        CheckCase{"control_without_channels", [](auto&, auto&, auto& c) { c.nchannels = 0; }, {},
                  "Varnello: The control clip either does not have audio or not mono"},
        CheckCase{"channels", [](auto& a, auto&, auto&) { a.nchannels = 2; }, {},
                  "Varnello: The number of audio channels in clips are not same"},
        CheckCase{"sample_rates", [](auto&, auto& b, auto&) { b.audio_samples_per_second = 44100; }, {},
                  "Varnello: The audio of the two clips have different samplerates! Use SSRC()/ResampleAudio()"},
        CheckCase{"sample_types_24_against_16", [](auto& a, auto&, auto&) { a.sample_type = SAMPLE_INT24; }, {},
                  "Varnello: The audio samples of clips are in different formats."},
        CheckCase{"both_24_bit",
                  [](auto& a, auto& b, auto&) { a.sample_type = b.sample_type = SAMPLE_INT24; }, {},
                  "Varnello: 24 bit audio format is not acceptable"},
        CheckCase{"audio_compared_only_when_both_have_it",
                  [](auto& a, auto& b, auto&) { a.sample_type = SAMPLE_INT24, a.nchannels = 6,
                                                b.audio_samples_per_second = 0; }, {}, ""},
        CheckCase{"clip2_without_audio_clip1_24_bit",
                  [](auto&, auto& b, auto&) { b.sample_type = SAMPLE_INT24, b.audio_samples_per_second = 0; },
                  {}, ""},
        CheckCase{"control_without_video", [](auto&, auto&, auto& c) { c.width = 0; }, {},
                  "Varnello:One or both the clips has no video"},
        CheckCase{"clips_without_video", [](auto& a, auto& b, auto&) { a.width = b.width = 0; }, {},
                  "Varnello:One or both the clips has no video"},
        CheckCase{"control_may_differ_in_format_size_and_rate",
                  [](auto&, auto&, auto& c) { c.pixel_type = CS_BGR32, c.width = 8, c.fps_numerator = 30; }, {},
                  ""},
        CheckCase{"psec_negative", Same, {{"psec", -0.5f}}, "Varnello: psec must be positive "},
        CheckCase{"psec_negative_int", Same, {{"psec", -1}}, "Varnello: psec must be positive "},
        CheckCase{"psec_nan", Same, {{"psec", kNaN}}, "Varnello: psec must be positive "},
        CheckCase{"psec_zero_passes_checks_then_is_too_short", Same, {{"psec", 0.0f}},
                  "Varnello:psec is too short"},
        CheckCase{"psec_int", Same, {{"psec", 3}}, ""},
        CheckCase{"plevel_zero", Same, {{"plevel", 0.0f}}, ""},
        CheckCase{"plevel_hundred", Same, {{"plevel", 100.0f}}, ""},
        CheckCase{"plevel_hundred_int", Same, {{"plevel", 100}}, ""},
        CheckCase{"plevel_below", Same, {{"plevel", -0.1f}}, "Varnello: plevel must not be between 0 and 100 "},
        CheckCase{"plevel_above", Same, {{"plevel", 100.5f}}, "Varnello: plevel must not be between 0 and 100 "},
        CheckCase{"plevel_int_above", Same, {{"plevel", 101}}, "Varnello: plevel must not be between 0 and 100 "},
        CheckCase{"plevel_nan", Same, {{"plevel", kNaN}}, "Varnello: plevel must not be between 0 and 100 "},
        CheckCase{"switchat_zero", Same, {{"switchat", 0}}, ""},
        CheckCase{"switchat_ten", Same, {{"switchat", 10}}, ""},
        CheckCase{"switchat_below", Same, {{"switchat", -1}}, "Varnello: switchat can be 0 to 10 only "},
        CheckCase{"switchat_above", Same, {{"switchat", 11}}, "Varnello: switchat can be 0 to 10 only "},
        CheckCase{"numbers_checked_in_order", Same, {{"switchat", 11}, {"plevel", -1}, {"psec", -1}},
                  "Varnello: psec must be positive "},
        CheckCase{"clips_checked_before_numbers", [](auto&, auto& b, auto&) { b.width = 0; },
                  {{"psec", -1}}, "Varnello: The heights/widths of clips are unequal"},
        CheckCase{"control_sample_type_unknown", [](auto&, auto&, auto& c) { c.sample_type = 3; }, {},
                  "Varnello: The control clip's audio sample type is not supported"},
        CheckCase{"control_audio_slower_than_frames",
                  [](auto&, auto&, auto& c) { c.audio_samples_per_second = 20; }, {},
                  "Varnello: The control clip has less than one audio sample per frame"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table passes its numbers by name; this call goes through Invoke without names, so it tests
// that the signature's order matches the indexes CreateFilter reads.
TEST(ArgumentChecks, PositionalNumbersFillTheOptionalSlots) {
  Host host;
  const VideoInfo vi = Description(100);
  PClip p1(new ObservedClip(vi, 1)), p2(new ObservedClip(vi, 2)), pc(new ObservedClip(vi, 3));
  // 11 is out of range only for switchat; as plevel it would lie within 0 to 100. The switchat
  // message therefore shows that the sixth value landed in the sixth slot, and that both 2.0f
  // values passed their own checks first.
  EXPECT_EQ(ErrorOf([&] { host.env.Invoke("Varnello", {p1, p2, pc, 2.0f, 2.0f, 11}); }),
            "Varnello: switchat can be 0 to 10 only ");
}

}  // namespace
