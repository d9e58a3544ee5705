// Cameras lined up: a control that started 2 s before clip1 and a clip2 that
// started 3.4 s after it give the switch frames of files that started
// together, whether the offsets are given by hand or found by --sync.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/sound_sync.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Pauses of different lengths, so that no shift but the true one matches.
const std::vector<generated::Segment> kSpeech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                   {1.1, true}, {1.8, false}, {0.6, true}};

class LineUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    EncodedCamera cam1 = testing_support::ConstantRate(250, 25, 1);
    cam1.speech = kSpeech;
    testing_support::WriteEncodedCamera(media->Path("cam1.mkv"), cam1);
    EncodedCamera cam2 = cam1;
    cam2.camera = 2;
    testing_support::WriteEncodedCamera(media->Path("cam2.mkv"), cam2);
    EncodedCamera late = testing_support::ConstantRate(165, 25, 1);  // 10 s less 3.4
    late.camera = 2;
    late.speech = kSpeech;
    late.speech_from = 3.4;
    testing_support::WriteEncodedCamera(media->Path("cam2-late.mkv"), late);
    EncodedCamera tone = testing_support::ConstantRate(250, 25, 1);  // a steady tone: nothing to match
    tone.camera = 2;
    testing_support::WriteEncodedCamera(media->Path("tone.mkv"), tone);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
    std::vector<generated::Segment> early = {{2.0, false}};
    early.insert(early.end(), kSpeech.begin(), kSpeech.end());
    testing_support::WriteSpeechWav(media->Path("speech-early.wav"), early, 12);
  }
  static void TearDownTestSuite() { delete media; }

  static CommandResult Report(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"report", "--format", "json", "--psec", "1.0", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVarnello(all);
  }
  static std::string SwitchPoints(const std::string& json) {
    const size_t at = json.find("\"switch_points\"");
    return at == std::string::npos ? json : json.substr(at, json.find(']', at) - at + 1);
  }

  static MediaFolder* media;
};
MediaFolder* LineUp::media = nullptr;

TEST_F(LineUp, OffsetsByHandAndBySyncGiveTheSwitchesOfFilesThatStartedTogether) {
  const CommandResult together =
      Report({media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", media->Path("speech.wav")});
  ASSERT_EQ(together.exit_code, 0) << together.err;
  const std::string expected = SwitchPoints(together.out);
  ASSERT_NE(expected, "\"switch_points\": []");

  const std::vector<std::string> apart = {media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                          media->Path("speech-early.wav"), "--pad"};
  std::vector<std::string> by_hand = apart;
  by_hand.insert(by_hand.end(), {"--offset2", "3.4", "--offset-control", "-2"});
  const CommandResult hand = Report(by_hand);
  ASSERT_EQ(hand.exit_code, 0) << hand.err;
  EXPECT_EQ(SwitchPoints(hand.out), expected);

  std::vector<std::string> by_sound = apart;
  by_sound.push_back("--sync");
  const CommandResult sync = Report(by_sound);
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  EXPECT_EQ(SwitchPoints(sync.out), expected);
  EXPECT_NE(sync.err.find("varnello: --sync: clip2 starts 3.400 s after clip1 (match "), std::string::npos)
      << sync.err;
  EXPECT_NE(sync.err.find("varnello: --sync: the control starts 2.000 s before clip1 (match "), std::string::npos)
      << sync.err;
}

TEST_F(LineUp, PadShowsBlackBeforeClip2StartsAndTrimCoversTheSharedTime) {
  const std::string out = media->Path("padded.y4m");
  const CommandResult padded =
      RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c", media->Path("speech.wav"),
                   "--offset2", "3.4", "--pad", "--psec", "1.0", "-q", "-o", out});
  ASSERT_EQ(padded.exit_code, 0) << padded.err;
  const std::vector<std::string> frames = testing_support::Yuv4mpegFrames(out, 160, 120);
  ASSERT_EQ(frames.size(), 250u);
  // clip2 is first shown 2.4 s in, a second before it started: black.
  const CommandResult points = Report({media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                       media->Path("speech.wav"), "--offset2", "3.4", "--pad"});
  const std::vector<int> sources = testing_support::SourcesFromReport(points.out, 250);
  const int first_clip2 = static_cast<int>(std::find(sources.begin(), sources.end(), 2) - sources.begin());
  ASSERT_LT(first_clip2, 85) << points.out;
  const std::string& black = frames[static_cast<size_t>(first_clip2)];
  EXPECT_EQ(std::count(black.begin(), black.begin() + 160 * 120, '\x10'), 160 * 120);
  EXPECT_EQ(std::count(black.begin() + 160 * 120, black.end(), '\x80'), 160 * 120 / 2);

  // The three share 3.4 s to 10 s of clip1's time.
  const CommandResult trimmed = Report({media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                        media->Path("speech-early.wav"), "--offset2", "3.4", "--offset-control",
                                        "-2", "--trim"});
  ASSERT_EQ(trimmed.exit_code, 0) << trimmed.err;
  const size_t last = trimmed.out.rfind("\"last_frame\": ");
  EXPECT_EQ(trimmed.out.substr(last, 19), "\"last_frame\": 164, ") << trimmed.out;
}

TEST_F(LineUp, SyncRefusesWhenNoMatchStandsOut) {
  const CommandResult r = Report({media->Path("cam1.mkv"), media->Path("tone.mkv"), "--sync"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("varnello: --sync: no match of the sound of " + media->Path("tone.mkv") + " with " +
                       media->Path("cam1.mkv") + "'s stands out"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("give --offset2 by hand"), std::string::npos) << r.err;
}

TEST_F(LineUp, OffsetsAndSyncExcludeEachOther) {
  const CommandResult r =
      Report({media->Path("cam1.mkv"), media->Path("cam2.mkv"), "--sync", "--offset2", "1"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--sync finds the offsets itself"), std::string::npos) << r.err;
}

// An hour of a talk-like envelope (one value a millisecond) against the
// same with noise, cut to start at a known offset.
TEST(SoundMatch, FindsTheOffsetOfAnHourLongRecordingToTheMillisecond) {
  const size_t hour = 3600 * 1000;
  std::vector<float> reference(hour);
  uint32_t state = 1;
  auto next = [&state] { return (state = state * 1664525u + 1013904223u) / 4294967296.0f; };
  float level = 0;
  for (size_t i = 0; i < hour; ++i) {
    if (i % 700 == 0) level = next() < 0.6f ? 1000 * next() : 0;
    reference[i] = level + 50 * next();
  }
  for (const int64_t start : {123456, -98765}) {
    SCOPED_TRACE(start);
    std::vector<float> other(hour - 600000);
    for (size_t i = 0; i < other.size(); ++i) {
      const int64_t at = static_cast<int64_t>(i) + start;
      other[i] = (at >= 0 && at < static_cast<int64_t>(hour) ? 0.5f * reference[static_cast<size_t>(at)] : 0) +
                 30 * next();
    }
    const cli::SoundMatch match = cli::MatchEnvelopes(reference, other);
    EXPECT_NEAR(match.offset, start / 1000.0, 1e-9);
    EXPECT_TRUE(cli::StandsOut(match)) << match.score << " against " << match.next_score;
  }
}

}  // namespace
