// Numbers on the command line: decimal, finite and in range, or refused
// with a line that says what the option takes; and the lines that say why
// a tuning fails, with its true cause.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/option_numbers.h"
#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"
#include "generated/wav_file.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Checks numeric options at two levels: the parsing functions called directly, which refuse by
// throwing std::invalid_argument, and the whole program, judged by its exit code and error text.
// The program tests share two cameras and a speech file written once, and Run puts these before
// the options under test. An option value that cannot be read or is out of range ends with exit
// code 2. One that reads well but cannot work with the frame rate or the control ends with 1.
TEST(OptionNumbers, SecondsAreDecimalFiniteAndWithinADay) {
  const struct {
    const char* text;
    double seconds;
    bool refused;
  } cases[] = {{"2", 2, false},         {"0.5", 0.5, false},       {".5", 0.5, false},   {"5.", 5, false},
               {"-1.5", -1.5, false},   {"+3", 3, false},          {"1e3", 1000, false}, {"2.5E-1", 0.25, false},
               {"86400", 86400, false}, {"-86400", -86400, false}, {"", 0, true},        {"0x10", 0, true},
               {"nan", 0, true},        {"inf", 0, true},          {"-inf", 0, true},    {"infinity", 0, true},
               {"1e300", 0, true},      {"1e999", 0, true},        {"86401", 0, true},   {".", 0, true},
               {"1e", 0, true},         {" 2", 0, true},           {"2 ", 0, true},      {"2s", 0, true},
               {"1,5", 0, true},        {"--1", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.refused) {
      EXPECT_THROW(cli::common::ParseSeconds(c.text), std::invalid_argument);
    } else {
      EXPECT_DOUBLE_EQ(cli::common::ParseSeconds(c.text), c.seconds);
    }
  }
}

// Takes the limits as arguments and counts the lower one as allowed: "1" passes with a least of 1.
// "010" is 10, not octal 8, and 99999999999 is refused rather than wrapped into an int.
TEST(OptionNumbers, WholeNumbersAreDecimalAndInRange) {
  const struct {
    const char* text;
    int least, most;
    int value;  // INT_MIN: refused
  } cases[] = {{"1", 1, INT_MAX, 1},         {"010", 0, 51, 10},         {"+5", 0, 10, 5},
               {"-3", INT_MIN, INT_MAX, -3}, {"0", 1, INT_MAX, INT_MIN}, {"0x10", 0, 51, INT_MIN},
               {"", 0, 51, INT_MIN},         {"5.0", 0, 51, INT_MIN},    {"1e1", 0, 51, INT_MIN},
               {"52", 0, 51, INT_MIN},       {"-", 0, 51, INT_MIN},      {"99999999999", 1, INT_MAX, INT_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // INT_MIN marks a refusal, so no row can use it as a value to expect.
    if (c.value == INT_MIN) {
      EXPECT_THROW(cli::common::ParseWholeNumber(c.text, c.least, c.most), std::invalid_argument);
    } else {
      EXPECT_EQ(cli::common::ParseWholeNumber(c.text, c.least, c.most), c.value);
    }
  }
}

class OptionValues : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the media is encoded a single time. Tests should therefore
  // leave these files as they are and write their own under other names.
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 250, 64, 48);  // 10 s
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 250, 64, 48);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), testing_support::kTwoPauseSpeech, 10);
  }
  static void TearDownTestSuite() { delete media; }
  // Callers pass only what differs; the shared inputs and -q come first. A test that needs another
  // control cannot use this and calls RunVarnello itself.
  static CommandResult Run(const std::string& command, const std::vector<std::string>& more) {
    std::vector<std::string> args = {command, media->Path("cam1.mkv"),   media->Path("cam2.mkv"),
                                     "-c",    media->Path("speech.wav"), "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return RunVarnello(args);
  }
  static MediaFolder* media;
};
MediaFolder* OptionValues::media = nullptr;

// Two kinds of refusal are told apart. Text that is no decimal number is quoted back with an
// example of a good one, while a number beyond a day is met with the option's own range: 0 to
// 86400 for --psec, -86400 to 86400 for --offset2.
TEST_F(OptionValues, NumbersThatAreNotDecimalOrFiniteAreRefusedAsWhatTheyAre) {
  const struct {
    std::vector<std::string> args;
    std::string err;  // the whole first line
  } cases[] = {
      {{"--psec", ""}, "--psec: '' is not a number of seconds: give a decimal number such as 2 or 0.5"},
      {{"--psec", "0x10"}, "--psec: '0x10' is not a number of seconds: give a decimal number such as 2 or 0.5"},
      {{"--psec", "1e300"}, "--psec: 1e300 is more seconds than a day: give 0 to 86400"},
      {{"--psec", "1e308"}, "--psec: 1e308 is more seconds than a day: give 0 to 86400"},
      {{"--psec", "-1e308"}, "--psec: -1e308 is more seconds than a day: give 0 to 86400"},
      {{"--offset2", "1e308"}, "--offset2: 1e308 is more seconds than a day: give -86400 to 86400"},
      {{"--offset2", "nan"}, "--offset2: 'nan' is not a number of seconds: give a decimal number such as 2 or 0.5"},
      {{"--offset2", "inf", "--pad"},
       "--offset2: 'inf' is not a number of seconds: give a decimal number such as 2 or 0.5"},
      {{"--offset-control", "nan"},
       "--offset-control: 'nan' is not a number of seconds: give a decimal number such as 2 or 0.5"},
      {{"--audio-track", "0"}, "--audio-track: '0' is not a whole number from 1 up"},
      {{"--audio-track", "0x1"}, "--audio-track: '0x1' is not a whole number from 1 up"},
      {{"--switchat", "0x5"}, "--switchat: '0x5' is not a whole number"},
      {{"--threshold", "-0x20dB"}, "--threshold: -0x20dB is not a level in dBFS, such as -36dB, or auto"},
  };
  for (const auto& c : cases) {
    // Reads two arguments, so each row must hold an option and its value.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CommandResult r = Run("report", c.args);
    EXPECT_EQ(r.exit_code, 2);
    // Only the first line is compared. If there is no line break, find returns npos and substr
    // keeps the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_EQ(r.out, "");
  }
  // Run apart from the table because it goes through the render command and needs an output path.
  const CommandResult crf = Run("render", {"--crf", "0x10", "-o", media->Path("out.mkv")});
  EXPECT_EQ(crf.exit_code, 2);
  EXPECT_EQ(crf.err.substr(0, crf.err.find('\n')), "--crf: '0x10' is not a whole number from 0 to 51");
}

TEST_F(OptionValues, ALeadingZeroIsDecimal) {
  const CommandResult r = Run("report", {"--switchat", "010", "--psec", "02"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The report prints the values it used, so this shows that "010" was read as 10 and "02" as 2.
  EXPECT_NE(r.out.find("(psec 2, plevel 2 (-36.1 dBFS), switchat 10)"), std::string::npos) << r.out;
}

// The frames in the message are psec times the rate: 2 s x 0.1 fps = 0.2, and 0.01 s x 25 fps =
// 0.25. The advice turns the two-frame minimum back into seconds: 2 / 0.1 = 20, and 2 / 25 = 0.08,
// named as 0.0801. The first row gives no --psec, so its 2 s is the default.
TEST_F(OptionValues, APauseShorterThanTheFramesItNeedsSaysSoInFrames) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--fps", "1/10"},
       "varnello: Varnello:psec is too short: 2 s is 0.2 frames at 0.1 fps, the output's rate, and a pause takes at "
       "least 2 whole frames; give --psec 20 or more, or a higher --fps\n"},
      {{"--psec", "0.01"},
       "varnello: Varnello:psec is too short: 0.01 s is 0.25 frames at 25 fps, the output's rate, and a pause takes "
       "at least 2 whole frames; give --psec 0.0801 or more, or a higher --fps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandResult r = Run("report", c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // The least psec it names is taken (the filter reads psec as a float: 0.08 would not be).
  const CommandResult enough = Run("report", {"--psec", "0.0801"});
  EXPECT_EQ(enough.exit_code, 0) << enough.err;
}

// A control with less than a sample per frame says so, with both rates.
TEST_F(OptionValues, AControlThatCannotBeMeasuredSaysWhy) {
  const std::string slow = media->Path("24hz.wav");
  // The tone has 24 samples a second against 25 frames, just under one sample per frame. The 240
  // passed to WriteWav is 24 Hz times the 10 s that the cameras last.
  generated::ToneBurstClip tone(
      generated::WithAudio(generated::VideoDescription(16, 16, 25, 1, 250), 24, SAMPLE_INT16, 1),
      testing_support::kTwoPauseSpeech);
  generated::WriteWav(slow, tone, 240);
  // Both messages end in this text, so only the rates differ between the rows.
  const std::string advice =
      " is less than one sample per frame; give a lower --fps, or a control sampled at least as many times a second "
      "as there are frames\n";
  // The commands run while this table is being built, so the slow WAV must already exist by then.
  // The rows fall short from either side: 48000 / 1000000 is 0.048 samples per frame, and 24 / 25
  // is 0.96.
  const struct {
    const char* name;
    CommandResult result;
    std::string err;
  } cases[] = {
      {"fps", Run("report", {"--fps", "1000000"}),
       "varnello: the control audio cannot be measured: 48000 Hz at 1000000 fps" + advice},
      {"control", RunVarnello({"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", slow, "-q"}),
       "varnello: the control audio cannot be measured: 24 Hz at 25 fps" + advice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.exit_code, 1);
    EXPECT_EQ(c.result.err, c.err);
  }
}

}  // namespace
