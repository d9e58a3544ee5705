// Cameras described from their containers, for report and plot: the same
// description and pictures' times as FFMS2's index gives, so that every
// report is the one the indexed files gave.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "containers/container_description.h"
#include "pictures/ffms_clip.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::EncodedCamera;
using testing_support::MediaFolder;

// MP4 and MOV take AAC sound (FLAC in MP4 is experimental in libav).
EncodedCamera WithAac(EncodedCamera camera) {
  // The parameter is a copy, so the caller's camera keeps its own codec. The Matroska cases below
  // skip this helper and keep the codec they were built with.
  camera.audio_codec = "aac";
  return camera;
}

EncodedCamera WithMuxerOption(EncodedCamera camera, const std::string& name, const std::string& value) {
  // Appended, not assigned, so that nested calls add up and options already on the camera stay.
  camera.muxer_options.emplace_back(name, value);
  return camera;
}

EncodedCamera Phone() {  // frames of 33 and 50 ms
  EncodedCamera camera;
  camera.time_num = 1;
  camera.time_den = 1000;
  // Running start time in ticks of 1/1000 s, carried across the runs. The second run starts at 30
  // × 33 = 990, the third at 990 + 20 × 50 = 1990, the fourth at 2980, and the last of the 90
  // frames at 3430.
  int64_t t = 0;
  for (const auto& [frames, ms] : std::vector<std::pair<int, int>>{{30, 33}, {20, 50}, {30, 33}, {10, 50}})
    for (int i = 0; i < frames; ++i, t += ms) camera.frame_times.push_back(t);
  return camera;
}

EncodedCamera Ntsc() {
  EncodedCamera camera = testing_support::ConstantRate(90, 30000, 1001);
  camera.audio_start = -0.3;  // the sound starts first
  return camera;
}

EncodedCamera TwoSoundTracks() {
  EncodedCamera camera = testing_support::ConstantRate(100, 25, 1);
  // Set here because the case that uses this camera writes an MP4 without going through WithAac.
  camera.audio_codec = "aac";
  camera.channels = 2;
  camera.second_speech = testing_support::kTwoPauseSpeech;
  return camera;
}

// Filled by position, so a case that sets without_audio has to spell out audio_track first, as the
// last one does with 1, true.
struct DescriptionCase {
  const char* name;
  EncodedCamera camera;
  std::string extension;
  // Counted from 1, as the error text in the last test shows.
  int audio_track = 1;
  bool without_audio = false;
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class ContainerDescriptionOf : public ::testing::TestWithParam<DescriptionCase> {};

// Describes one freshly written file twice with the same options, once from the container and once
// through FfmsClip, so the expected values come from the index and none are written down here.
TEST_P(ContainerDescriptionOf, IsWhatFfms2sIndexGives) {
  const DescriptionCase& c = GetParam();
  MediaFolder media;
  const std::string path = media.Path("camera" + c.extension);
  testing_support::WriteEncodedCamera(path, c.camera);
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  // The sound fields of VideoInfo are still compared below, whether or not the samples are read.
  options.read_audio = false;
  options.without_audio = c.without_audio;
  options.audio_track = c.audio_track;

  const std::optional<cli::containers::ContainerDescription> described =
      cli::containers::DescribeContainer(path, options);
  // An empty result has to end the test here, since the lines below dereference it.
  ASSERT_TRUE(described.has_value()) << "left to FFMS2";
  cli::pictures::FfmsClip indexed(path, options);
  const VideoInfo& want = indexed.GetVideoInfo();
  const VideoInfo& got = described->vi;
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  // Numerator and denominator are compared separately, so an equal rate in other terms, such as
  // 50/2 for 25/1, fails. The same goes for tick and tolerance below.
  EXPECT_EQ(got.fps_numerator, want.fps_numerator);
  EXPECT_EQ(got.fps_denominator, want.fps_denominator);
  EXPECT_EQ(got.num_frames, want.num_frames);
  EXPECT_EQ(got.pixel_type, want.pixel_type);
  EXPECT_EQ(got.audio_samples_per_second, want.audio_samples_per_second);
  EXPECT_EQ(got.nchannels, want.nchannels);
  EXPECT_EQ(got.sample_type, want.sample_type);
  EXPECT_EQ(got.num_audio_samples, want.num_audio_samples);
  const cli::probe::FrameTimes& times = indexed.frame_times();
  EXPECT_EQ(described->times.starts, times.starts);
  EXPECT_EQ(described->times.end, times.end);
  EXPECT_EQ(described->times.tick.num, times.tick.num);
  EXPECT_EQ(described->times.tick.den, times.tick.den);
  EXPECT_EQ(described->times.tolerance.num, times.tolerance.num);
  EXPECT_EQ(described->times.tolerance.den, times.tolerance.den);
  EXPECT_EQ(described->first_picture_ticks, indexed.first_picture_ticks());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ContainerDescriptionOf,
    ::testing::Values(DescriptionCase{"mp4_with_b_frames", WithAac(testing_support::ConstantRate(120, 25, 1)), ".mp4"},
                      DescriptionCase{"mp4_variable_rate", WithAac(Phone()), ".mp4"},
                      DescriptionCase{"mp4_negative_offsets",
                                      WithMuxerOption(WithAac(testing_support::ConstantRate(120, 25, 1)), "movflags",
                                                      "negative_cts_offsets"),
                                      ".mp4"},
                      DescriptionCase{"mp4_without_edit_list",
                                      WithMuxerOption(WithAac(Phone()), "use_editlist", "0"), ".mp4"},
                      DescriptionCase{"mkv_constant_rate", testing_support::ConstantRate(120, 25, 1), ".mkv"},
                      DescriptionCase{"mkv_variable_rate", Phone(), ".mkv"},
                      DescriptionCase{"mov_ntsc_sound_first", WithAac(Ntsc()), ".mov"},
                      DescriptionCase{"mp4_second_sound_track", TwoSoundTracks(), ".mp4", 2},
                      DescriptionCase{"mkv_without_sound_described", testing_support::ConstantRate(60, 25, 1), ".mkv",
                                      1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing track must be reported by throwing; an empty result, which the test above reads as a
// file left to FFMS2, would reach FAIL.
TEST(ContainerDescription, RefusesASoundTrackTheFileLacks) {
  MediaFolder media;
  const std::string path = media.Path("camera.mp4");
  testing_support::WriteEncodedCamera(path, WithAac(testing_support::ConstantRate(30, 25, 1)));
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  options.read_audio = false;
  options.audio_track = 3;
  try {
    cli::containers::DescribeContainer(path, options);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The whole text is compared, including the path in front. An exception of a type not derived
    // from std::runtime_error passes this handler and fails the test.
    EXPECT_EQ(std::string(e.what()), path + ": has no audio track 3 (it has 1)");
  }
}

}  // namespace
