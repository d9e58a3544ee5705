// Cameras lined up: a control that started 2 s before clip1 and a clip2 that
// started 3.4 s after it give the switch frames of files that started
// together, whether the offsets are given by hand or found by --sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"
#include "timeline/sound_sync.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Pauses of different lengths, so that no shift but the true one matches.
const std::vector<generated::Segment> kSpeech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                   {1.1, true}, {1.8, false}, {0.6, true}};

// Runs the command on short generated recordings of one talk and checks its report, its messages
// and its rendered frames. The fixture writes the cameras and sound files once into one folder,
// reached through a static pointer so that the tests share it; they add only outputs under names
// of their own and so don't depend on each other's order. The expected switch frames come from a
// run on files that start together, not from numbers written here. The SoundMatch tests need
// neither files nor the command: they hand MatchEnvelopes envelopes from a seeded generator, the
// same on each run.
class LineUp : public ::testing::Test {
 protected:
  // googletest calls this once before the suite's first test, so the encoding is paid for once.
  // The pauses and talk of kSpeech add up to 10 s, the length of 250 frames at 25 fps, so camera
  // and speech end together.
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
    // The picture count and the point where the speech starts must agree: 3.4 s is 85 frames, and
    // 250 - 85 = 165. Change one without the other and the sound no longer fits the offset the
    // tests give.
    late.speech_from = 3.4;
    testing_support::WriteEncodedCamera(media->Path("cam2-late.mkv"), late);
    EncodedCamera tone = testing_support::ConstantRate(250, 25, 1);  // a steady tone: nothing to match
    tone.camera = 2;
    testing_support::WriteEncodedCamera(media->Path("tone.mkv"), tone);
    for (const int frames : {247, 248, 249}) {
      EncodedCamera shorter = cam2;
      // Cutting the list of frame times drops pictures from the end only, so these files still
      // start with cam1.mkv.
      shorter.frame_times.resize(static_cast<size_t>(frames));
      testing_support::WriteEncodedCamera(media->Path("cam2-" + std::to_string(frames) + ".mkv"), shorter);
    }
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
    testing_support::WriteSpeechWav(media->Path("speech-6s.wav"), kSpeech, 6);
    // Two seconds of silence ahead of the same speech make a 12 s control that started 2 s before
    // clip1 and ends with it.
    std::vector<generated::Segment> early = {{2.0, false}};
    early.insert(early.end(), kSpeech.begin(), kSpeech.end());
    testing_support::WriteSpeechWav(media->Path("speech-early.wav"), early, 12);
  }
  static void TearDownTestSuite() { delete media; }

  // The arguments given go after the fixed ones, so a test names its clips first and its options
  // after them. JSON is asked for because the tests look up keys in it.
  static CommandResult Report(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"report", "--format", "json", "--psec", "1.0", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVarnello(all);
  }
  // Cuts from the key to the first closing bracket, which is the list's own as long as its entries
  // hold no lists. Without the key the whole text comes back, so a failed comparison shows what
  // the command printed.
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
  // With no switches at all, the comparisons below could pass without any offset having been
  // applied.
  ASSERT_NE(expected, "\"switch_points\": []");

  const std::vector<std::string> apart = {media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                          media->Path("speech-early.wav"), "--pad"};
  std::vector<std::string> by_hand = apart;
  // Offsets count from clip1's start: positive for a file that started later, negative for one
  // that started earlier.
  by_hand.insert(by_hand.end(), {"--offset2", "3.4", "--offset-control", "-2"});
  const CommandResult hand = Report(by_hand);
  ASSERT_EQ(hand.exit_code, 0) << hand.err;
  EXPECT_EQ(testing_support::FilterSwitchPoints(hand.out), expected);

  std::vector<std::string> by_sound = apart;
  by_sound.push_back("--sync");
  const CommandResult sync = Report(by_sound);
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  EXPECT_EQ(testing_support::FilterSwitchPoints(sync.out), expected);
  // The text stops before the score, which depends on the encoded sound; the offset itself must be
  // right to the millisecond.
  EXPECT_NE(sync.err.find("varnello: --sync: clip2 starts 3.400 s after clip1 (match "), std::string::npos)
      << sync.err;
  EXPECT_NE(sync.err.find("varnello: --sync: the control starts 2.000 s before clip1 (match "), std::string::npos)
      << sync.err;
}

TEST_F(LineUp, PadShowsClip1BeforeClip2StartsAndTrimCoversTheSharedTime) {
  const std::string out = media->Path("padded.y4m");
  const CommandResult padded =
      RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c", media->Path("speech.wav"),
                   "--offset2", "3.4", "--pad", "--psec", "1.0", "-q", "-o", out});
  ASSERT_EQ(padded.exit_code, 0) << padded.err;
  const std::vector<int> cameras = testing_support::CamerasOf(out);
  // Padding keeps clip1's full 10 s; without it only the 6.6 s shared with clip2 would be left,
  // 165 frames.
  ASSERT_EQ(cameras.size(), 250u);
  // The filter's switch to clip2 2.4 s in, a second before it started, is
  // passed over: clip1 stays on, and clip2 is first shown at the next switch.
  const CommandResult points = Report({media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                       media->Path("speech.wav"), "--offset2", "3.4", "--pad"});
  const std::string passed = "\"passed_over\": [{\"frame\": ";
  const size_t at = points.out.find(passed);
  ASSERT_NE(at, std::string::npos) << points.out;
  // std::stoi stops at the first character that is no digit, so the rest of the JSON after the
  // frame number does no harm.
  const int passed_over = std::stoi(points.out.substr(at + passed.size()));
  // clip2's first picture falls on frame 85 (3.4 s at 25 fps), so a switch passed over for want of
  // a picture must lie before it.
  EXPECT_LT(passed_over, 85) << points.out;
  EXPECT_NE(points.out.find("\"reason\": \"no picture\""), std::string::npos) << points.out;
  const std::vector<int> sources = testing_support::SourcesFromReport(points.out, 250);
  const int first_clip2 = static_cast<int>(std::find(sources.begin(), sources.end(), 2) - sources.begin());
  EXPECT_GE(first_clip2, 85) << points.out;
  // Ties the two commands together: the cameras seen in the rendered pictures must be those the
  // report names, frame by frame.
  EXPECT_EQ(cameras, sources);

  // The three share 3.4 s to 10 s of clip1's time.
  const CommandResult trimmed = Report({media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-c",
                                        media->Path("speech-early.wav"), "--offset2", "3.4", "--offset-control",
                                        "-2", "--trim"});
  ASSERT_EQ(trimmed.exit_code, 0) << trimmed.err;
  const size_t last = trimmed.out.rfind("\"last_frame\": ");
  // The 6.6 s shared make 165 frames, numbered from 0 to 164. The 19 characters take in the comma
  // and space after the number, so a longer number beginning with 164 doesn't pass.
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
  // The best score first, then the runner-up's.
  double best = 0, next = 0;
  const size_t at = r.err.find("(best ");
  ASSERT_NE(at, std::string::npos) << r.err;
  // The starred field reads the best match's offset without storing or counting it, so a full read
  // returns 2.
  ASSERT_EQ(std::sscanf(r.err.c_str() + at, "(best %lf at %*f s, %lf at", &best, &next), 2) << r.err;
  EXPECT_GE(best, next) << r.err;
}

TEST_F(LineUp, InputsAFrameOrTwoApartInLengthArePaddedToTheLonger) {
  const struct {
    const char* clip1;
    const char* clip2;
    int exit_code;
    const char* message;  // after the shorter one's path
  } cases[] = {
      {"cam1.mkv", "cam2-249.mkv", 0,
       " is 1 frame shorter than {cam1.mkv} (250 frames): padded at its end with black\n"},
      {"cam1.mkv", "cam2-248.mkv", 0,
       " is 2 frames shorter than {cam1.mkv} (250 frames): padded at its end with black\n"},
      {"cam2-249.mkv", "cam2.mkv", 0,
       " is 1 frame shorter than {cam2.mkv} (250 frames): padded at its end with black and silence\n"},
      {"cam1.mkv", "cam2-247.mkv", 1, "Varnello:Clips are of different length"},  // three: as before
  };
  // The folder is known only at run time, so a name in braces stands for a file whose path is
  // filled in here. The shorter input's path goes in front: clip2's where clip1 is cam1.mkv, else
  // clip1's. A message without braces is looked for as it stands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip2);
    const CommandResult r = Report({media->Path(c.clip1), media->Path(c.clip2), "-c", media->Path("speech.wav")});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    std::string message = c.message;
    const size_t brace = message.find('{');
    if (brace != std::string::npos) {
      const size_t end = message.find('}');
      message = (std::string(c.clip1) == "cam1.mkv" ? media->Path(c.clip2) : media->Path(c.clip1)) +
                message.substr(0, brace) + media->Path(message.substr(brace + 1, end - brace - 1)) +
                message.substr(end + 1);
    }
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    if (c.exit_code == 0) {
      EXPECT_NE(r.out.find("\"last_frame\": 249, "), std::string::npos) << r.out;
    }
  }
  const std::string out = media->Path("shorter-clip1.y4m");
  const CommandResult render = RunVarnello({"render", media->Path("cam2-249.mkv"), media->Path("cam2.mkv"), "-c",
                                            media->Path("speech.wav"), "-q", "-o", out});
  ASSERT_EQ(render.exit_code, 0) << render.err;
  const std::vector<std::string> frames = testing_support::Yuv4mpegFrames(out, 160, 120);
  ASSERT_EQ(frames.size(), 250u);
  // Black in 4:2:0 video: 160 * 120 = 19,200 luma bytes of 16, then half as many chroma bytes of
  // 128, for both planes together.
  auto black = [](const std::string& frame) {
    return std::count(frame.begin(), frame.begin() + 160 * 120, '\x10') == 160 * 120 &&
           std::count(frame.begin() + 160 * 120, frame.end(), '\x80') == 160 * 120 / 2;
  };
  // clip1's padded frame shows clip2, which has a picture there.
  EXPECT_FALSE(black(frames[248]));
  EXPECT_FALSE(black(frames[249]));
}

TEST_F(LineUp, AControlShorterThanTheOutputIsRefusedUnlessPadded) {
  const std::string covers = media->Path("speech-6s.wav") +
                             ": the control's sound covers 0.000 to 6.000 s of the output's 0.000 to 10.000 s: ";
  const struct {
    std::vector<std::string> more;
    int exit_code;
    std::string message;
  } cases[] = {
      {{}, 1, "varnello: " + covers + "the rest would be taken as a pause; give a control as long as the cameras, or "
                                      "--pad to take it as silence\n"},
      // --trim counts the control too: the output ends with its sound, nothing said.
      {{"--trim"}, 0, ""},
      {{"--pad"}, 0, "varnello: warning: " + covers + "the rest is taken as silence, a pause (--pad)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.more.empty() ? "as they are" : c.more[0]);
    // Report isn't used here: the lines checked below belong to the text form, not to JSON.
    std::vector<std::string> args = {"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c",
                                     media->Path("speech-6s.wav"), "-q"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // An empty message is found in any text, so for --trim it is the comparison with "" below that
    // proves nothing was said.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The failing case must be taken first: its list of options is empty, and the next branch
    // reads the first option.
    if (c.exit_code != 0) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    } else if (c.more[0] == "--trim") {
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("\n0        "), std::string::npos) << r.out;
    } else {
      // Four seconds of silence: the quietest tenth is digital silence, said in words.
      EXPECT_NE(r.out.find("; no noise floor (digital silence)\n"), std::string::npos) << r.out;
      // The level of digital silence in decibels is the logarithm of zero, which would print as an
      // infinity.
      EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    }
  }
}

TEST_F(LineUp, OffsetsAndSyncExcludeEachOther) {
  const CommandResult r =
      Report({media->Path("cam1.mkv"), media->Path("cam2.mkv"), "--sync", "--offset2", "1"});
  // A contradiction between options exits with 2, unlike the refusals above that depend on the
  // files, which exit with 1.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--sync finds the offsets itself"), std::string::npos) << r.err;
}

// An hour of a talk-like envelope (one value a millisecond) against the
// same with noise, cut to start at a known offset.
TEST(SoundMatch, FindsTheOffsetOfAnHourLongRecordingToTheMillisecond) {
  const size_t hour = 3600 * 1000;
  std::vector<float> reference(hour);
  uint32_t state = 1;
  // Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on every
  // platform; the division brings it to between 0 and 1.
  auto next = [&state] { return (state = state * 1664525u + 1013904223u) / 4294967296.0f; };
  float level = 0;
  for (size_t i = 0; i < hour; ++i) {
    // A new level every 700 ms: talk of random loudness about six times in ten, else a pause. The
    // noise added below keeps pauses from being exactly zero.
    if (i % 700 == 0) level = next() < 0.6f ? 1000 * next() : 0;
    reference[i] = level + 50 * next();
  }
  // A positive start cuts into the reference: other[0] is taken from reference[123456]. With the
  // negative one the first 98,765 values lie before the reference and hold noise alone. The
  // position stays signed until the range check has passed.
  for (const int64_t start : {123456, -98765}) {
    SCOPED_TRACE(start);
    std::vector<float> other(hour - 600000);
    for (size_t i = 0; i < other.size(); ++i) {
      const int64_t at = static_cast<int64_t>(i) + start;
      other[i] = (at >= 0 && at < static_cast<int64_t>(hour) ? 0.5f * reference[static_cast<size_t>(at)] : 0) +
                 30 * next();
    }
    const cli::timeline::SoundMatch match = cli::timeline::MatchEnvelopes(reference, other);
    // Envelope steps are milliseconds and the offset is in seconds, so 123456 must come back as
    // 123.456; the tolerance only allows for rounding, not for a neighbouring step.
    EXPECT_NEAR(match.offset, start / 1000.0, 1e-9);
    EXPECT_TRUE(cli::timeline::StandsOut(match)) << match.score << " against " << match.next_score;
  }
}

// Envelopes of two unrelated talks: no match stands out, and the best
// score found is never below the runner-up's.
TEST(SoundMatch, TheBestOfUnrelatedSoundsScoresAtLeastTheRunnerUp) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    uint32_t state = seed;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) / 4294967296.0f; };
    // Both talks draw from the one generator, whose state runs on from call to call, so the second
    // is unlike the first though the seed is the same.
    auto talk = [&](size_t length) {
      std::vector<float> envelope(length);
      float level = 0;
      for (size_t i = 0; i < length; ++i) {
        if (i % 700 == 0) level = next() < 0.6f ? 1000 * next() : 0;
        envelope[i] = level + 50 * next();
      }
      return envelope;
    };
    const std::vector<float> reference = talk(90000), other = talk(60000);
    const cli::timeline::SoundMatch match = cli::timeline::MatchEnvelopes(reference, other);
    EXPECT_GE(match.score, match.next_score) << "best at " << match.offset << " s, runner-up at " << match.next_offset;
    EXPECT_FALSE(cli::timeline::StandsOut(match)) << match.score << " against " << match.next_score;
  }
}

}  // namespace
