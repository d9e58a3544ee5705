// A control within what is kept is decoded once per run: report and render
// open the inputs, and the passes over the control that follow (the
// threshold's measuring pass, the filter's scans) read the sound decoded
// the first time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "analysis/control_levels.h"
#include "frameserver/host_environment.h"
#include "sound/sound_chunks.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"

namespace {

using testing_support::MediaFolder;

struct DecodeCase {
  const char* name;
  const char* control;  // a file name in the fixtures' folder; "" for clip1's own sound
  bool render;          // opened as render opens them, else as report does
  const char* clip1 = "cam1.mp4";
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ControlDecodes : public ::testing::TestWithParam<DecodeCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::EncodedCamera camera = testing_support::ConstantRate(100, 25, 1);
    camera.width = 64;
    camera.height = 48;
    camera.audio_codec = "aac";
    camera.speech = testing_support::kTwoPauseSpeech;
    testing_support::WriteEncodedCamera(media->Path("cam1.mp4"), camera);
    camera.audio_codec = "ac3";  // a transport stream states no length: it is counted
    testing_support::WriteEncodedCamera(media->Path("cam1.ts"), camera);
    camera.audio_codec = "aac";
    camera.camera = 2;
    camera.audio_codec = "";
    testing_support::WriteEncodedCamera(media->Path("cam2.mkv"), camera);
    testing_support::WriteSpeechWav(media->Path("control.wav"), testing_support::kTwoPauseSpeech, 4);
    const std::string ffmpeg =
        "ffmpeg -nostdin -v error -y -i " + media->Path("control.wav") + " -c:a aac " + media->Path("control.m4a");
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* ControlDecodes::media = nullptr;

TEST_P(ControlDecodes, OncePerRunHoweverOftenItIsScanned) {
  const DecodeCase& c = GetParam();
  cli::timeline::InputOptions options;
  options.clip1 = media->Path(c.clip1);
  options.clip2 = media->Path("cam2.mkv");
  if (*c.control) options.control = media->Path(c.control);
  options.clip1_sound = c.render;
  options.in_order = c.render;
  options.pictures_unread = !c.render;
  const std::string path = *c.control ? options.control : options.clip1;
  const int before = cli::sound::SoundDecodesOf(path);
  const cli::timeline::Inputs inputs = cli::timeline::OpenInputs(options);
  frameserver::ScriptEnvironment env;
  // A measuring pass and two scans, as render with --threshold auto makes today.
  const cli::analysis::ControlLevels first = cli::analysis::MeasureControl(inputs.control, &env, false);
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(cli::analysis::MeasureControl(inputs.control, &env, false).levels, first.levels);
  EXPECT_EQ(cli::sound::SoundDecodesOf(path) - before, 1);
  EXPECT_GT(*std::max_element(first.levels.begin(), first.levels.end()), 0) << "the control is silent";
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlDecodes,
                         ::testing::Values(DecodeCase{"wav_report", "control.wav", false},
                                           DecodeCase{"wav_render", "control.wav", true},
                                           DecodeCase{"aac_in_mp4_report", "control.m4a", false},
                                           DecodeCase{"aac_in_mp4_render", "control.m4a", true},
                                           DecodeCase{"clip1s_own_report", "", false},
                                           DecodeCase{"clip1s_own_render", "", true},
                                           DecodeCase{"clip1s_own_counted_report", "", false, "cam1.ts"},
                                           DecodeCase{"clip1s_own_counted_render", "", true, "cam1.ts"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
