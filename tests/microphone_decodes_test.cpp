// Each microphone of a conversation is decoded once on opening, as report,
// plot and render open them: its length taken from its file, and its sound
// read only by the pass that measures its levels, the start that the
// placement check reads kept for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/sound_chunks.h"
#include "speakers/conversation.h"
#include "speakers/speaker_plan.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

struct MicrophoneCase {
  const char* name;
  bool render;  // opened as render opens them, else as report and plot do
};
void PrintTo(const MicrophoneCase& c, std::ostream* os) { *os << c.name; }

class MicrophoneDecodes : public ::testing::TestWithParam<MicrophoneCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    for (const int camera : {1, 2, 3}) {
      testing_support::EncodedCamera cam = testing_support::ConstantRate(100, 25, 1);
      cam.width = 64;
      cam.height = 48;
      cam.camera = camera == 2 ? 2 : 1;
      cam.audio_codec = "aac";
      cam.speech = testing_support::kTwoPauseSpeech;
      testing_support::WriteEncodedCamera(media->Path("cam" + std::to_string(camera) + ".mp4"), cam);
    }
    // A lavalier's WAV, an AAC recorder's file, and the third camera's own sound.
    testing_support::WriteSpeechWav(media->Path("lav.wav"), testing_support::kTwoPauseSpeech, 4);
    const std::string ffmpeg =
        "ffmpeg -nostdin -v error -y -i " + media->Path("lav.wav") + " -c:a aac " + media->Path("recorder.m4a");
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* MicrophoneDecodes::media = nullptr;

TEST_P(MicrophoneDecodes, EachOnceOnOpening) {
  const MicrophoneCase& c = GetParam();
  cli::speakers::ConversationOptions options;
  const std::string microphones[3] = {media->Path("lav.wav"), media->Path("recorder.m4a"), media->Path("cam3.mp4")};
  for (int k = 0; k < 3; ++k) {
    cli::speakers::SpeakerSource speaker;
    speaker.camera = media->Path("cam" + std::to_string(k + 1) + ".mp4");
    speaker.microphone = k == 2 ? "" : microphones[k];
    speaker.name = microphones[k];
    options.speakers.push_back(speaker);
  }
  options.inputs.pad = true;
  options.inputs.pictures_unread = !c.render;
  options.inputs.clip1_sound = c.render;
  options.inputs.in_order = c.render;
  options.keep_microphones = c.render;
  int before[3];
  for (int k = 0; k < 3; ++k) before[k] = cli::sound::SoundDecodesOf(microphones[k]);
  const cli::speakers::Conversation conversation = cli::speakers::OpenConversation(options, false);
  ASSERT_EQ(conversation.microphones.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(microphones[k]);
    EXPECT_EQ(cli::sound::SoundDecodesOf(microphones[k]) - before[k], 1);
    const cli::speakers::PlacedMicrophone& microphone = conversation.microphones[static_cast<size_t>(k)];
    ASSERT_EQ(microphone.levels.size(), 100u);
    // Talk at frame 20, the first pause at 70.
    EXPECT_GT(microphone.levels[20], -40);
    EXPECT_LT(microphone.levels[70], microphone.levels[20] - 20);
  }
  // The lengths as decoding them through gives them.
  EXPECT_EQ(conversation.microphones[0].file_samples, 4 * 48000);
  EXPECT_NEAR(static_cast<double>(conversation.microphones[1].file_samples), 4 * 48000, 1024);
}

INSTANTIATE_TEST_SUITE_P(Conversations, MicrophoneDecodes,
                         ::testing::Values(MicrophoneCase{"report", false}, MicrophoneCase{"render", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
