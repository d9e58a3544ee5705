// A camera whose sound's timestamps jump (packets dropped over a second of
// talk, as a recorder that lost them leaves, or garbled in a transport
// stream): the sound that the render writes (clip1's) and the control made
// of the same file are placed by one rule, sample for sample, so the
// control's levels, and with them the switches, are those of the sound
// the output carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/control_levels.h"
#include "frameserver/host_environment.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"

namespace {

using testing_support::MediaFolder;

constexpr int kFrames = 250;  // 10 s at 25 fps
constexpr int kRate = 48000;
constexpr double kJumpFrom = 5.0, kJumpTo = 6.0;  // in the second talk (4.4 s to 6.4 s)

struct JumpCase {
  const char* name;
  const char* extension;
  const char* audio_codec;
  bool garbled = false;  // the TS packets garbled, instead of the sound's packets dropped
  int bits = 16;         // 24: the output keeps them, and FFMS2 reads it, placed by the control's reader's skips
};
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

// The clip's samples, as 16-bit ones: the top 16 bits of 32-bit samples,
// which is what libav's conversion to 16 bits keeps.
std::vector<int16_t> Sound(const PClip& clip, int64_t count) {
  frameserver::ScriptEnvironment env;
  const VideoInfo& vi = clip->GetVideoInfo();
  const size_t values = static_cast<size_t>(count) * static_cast<size_t>(vi.nchannels);
  if (vi.sample_type != SAMPLE_INT32) {
    std::vector<int16_t> samples(values);
    clip->GetAudio(samples.data(), 0, count, &env);
    return samples;
  }
  std::vector<int32_t> deep(values);
  clip->GetAudio(deep.data(), 0, count, &env);
  std::vector<int16_t> samples(values);
  std::transform(deep.begin(), deep.end(), samples.begin(), [](int32_t s) { return static_cast<int16_t>(s >> 16); });
  return samples;
}

class SoundJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(SoundJump, OutputSoundAndControlAgreeSampleForSample) {
  const JumpCase& c = GetParam();
  MediaFolder media;
  testing_support::EncodedCamera camera = testing_support::ConstantRate(kFrames, 25, 1);
  camera.width = 64;
  camera.height = 48;
  camera.audio_codec = c.audio_codec;
  camera.sample_rate = kRate;
  camera.speech = testing_support::kTwoPauseSpeech;
  camera.audio_bits = c.bits;
  const std::string whole = media.Path(std::string("whole.") + c.extension);
  const std::string jumped = media.Path(std::string("jumped.") + c.extension);
  testing_support::WriteEncodedCamera(whole, camera);
  if (c.garbled) {
    std::filesystem::copy_file(whole, jumped);
    testing_support::GarbleTransportStreamSound(jumped, kJumpFrom, kJumpTo);
  } else {
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i " + whole +
                               " -c copy -bsf:a \"noise=drop='between(pts*tb," + std::to_string(kJumpFrom) + "," +
                               std::to_string(kJumpTo) + ")'\" " + jumped;
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  camera.camera = 2;
  camera.audio_codec = "";
  const std::string cam2 = media.Path("cam2.mkv");
  testing_support::WriteEncodedCamera(cam2, camera);

  // As render opens them: clip1's sound read for the output, the control clip1's own.
  cli::timeline::InputOptions options;
  options.clip1 = jumped;
  options.clip2 = cam2;
  options.clip1_sound = true;
  options.in_order = true;
  const cli::timeline::Inputs inputs = cli::timeline::OpenInputs(options);
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  const VideoInfo& control = inputs.control->GetVideoInfo();
  ASSERT_EQ(output.nchannels, 1);
  ASSERT_EQ(output.sample_type, c.bits == 24 ? SAMPLE_INT32 : SAMPLE_INT16);
  ASSERT_EQ(output.audio_samples_per_second, control.audio_samples_per_second);
  const int64_t count = std::max(output.num_audio_samples, control.num_audio_samples) + 4800;
  const std::vector<int16_t> written = Sound(inputs.clip1, count), measured = Sound(inputs.control, count);
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], measured[i]) << "sample " << i;

  // The jump is silent (from the end of the packet before it, which may
  // hold up to 0.1 s), and the talk after it is there.
  const size_t from = static_cast<size_t>((kJumpFrom + 0.1) * kRate),
               to = static_cast<size_t>((kJumpTo - 0.05) * kRate);
  ASSERT_LT(to + kRate / 5, written.size());
  EXPECT_TRUE(std::all_of(written.begin() + from, written.begin() + to, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::any_of(written.begin() + to + kRate / 10, written.begin() + to + kRate / 5,
                          [](int16_t s) { return std::abs(s) > 1000; }));

  frameserver::ScriptEnvironment env;
  const cli::analysis::ControlLevels levels = cli::analysis::MeasureControl(inputs.control, &env, false);
  EXPECT_EQ(cli::analysis::MeasureControl(inputs.clip1, &env, false).levels, levels.levels);
  const size_t in_jump = static_cast<size_t>((kJumpFrom + kJumpTo) / 2 * 25);
  ASSERT_LT(in_jump, levels.levels.size());
  EXPECT_EQ(levels.levels[in_jump], 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, SoundJump,
                         ::testing::Values(JumpCase{"mkv_flac", "mkv", "flac"},
                                           JumpCase{"mkv_flac_24_bit", "mkv", "flac", false, 24},
                                           JumpCase{"mp4_aac", "mp4", "aac"}, JumpCase{"mkv_opus", "mkv", "libopus"},
                                           JumpCase{"ts_ac3_garbled", "ts", "ac3", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
