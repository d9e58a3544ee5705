// The control made of the channels that carry the speech, a dBFS threshold
// met at a gain however low it is, and the warning where the threshold sits
// inside the speech: each through the whole command, against the report of
// the same speech on a mono control.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/speech_check.h"
#include "sound/channel_choice.h"
#include "tests/support/speech_channels_wav.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::ChannelSound;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;
using testing_support::SpeechLayer;

constexpr double kSilent = -std::numeric_limits<double>::infinity();

// Talk, pause, talk, pause, talk, each a whole number of frames at 25 fps,
// the talk ending where the voice swells (not between its syllables).
const std::vector<generated::Segment> kSpeech = {{2.08, true}, {2.4, false}, {2.08, true}, {2.4, false}, {1.04, true}};
// Other speech, for the other side: one pause, elsewhere.
const std::vector<generated::Segment> kOtherSpeech = {{5.0, true}, {2.4, false}, {2.6, true}};

// The report's switch points: "[49, 124]".
std::string SwitchPoints(const CommandResult& report) {
  const std::string key = "\"switch_points\": [";
  const size_t from = report.out.find(key);
  if (from == std::string::npos) return "no switch points in: " + report.out + report.err;
  return report.out.substr(from + key.size() - 1, report.out.find(']', from) - from - key.size() + 2);
}

class ControlSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 250);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 250);
  }
  static void TearDownTestSuite() { delete media; }

  // Writes the control `name` and reports on it, JSON.
  static CommandResult Report(const std::string& name, const std::vector<ChannelSound>& channels,
                              const std::vector<std::string>& options = {}) {
    const std::string path = media->Path(name + ".wav");
    testing_support::WriteSpeechChannelsWav(path, channels, 10);
    std::vector<std::string> args = {
        "report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", path, "-q", "--format", "json"};
    args.insert(args.end(), options.begin(), options.end());
    return RunVarnello(args);
  }
  static MediaFolder* media;
};
MediaFolder* ControlSound::media = nullptr;

// Speech 18 dB down (mean amplitude -32 dBFS): over the default threshold,
// but not once mixed with a silent channel (6 dB lower) or with music.
const SpeechLayer kLavalier{kSpeech, -18};
const ChannelSound kMusic{{}, -34};  // steady sound around the speech's level: mixed in, it fills the pauses

struct ChannelCase {
  const char* name;
  std::vector<ChannelSound> channels;
  std::vector<std::string> options;
  bool as_other_speech;  // the switches are those of kOtherSpeech on its own, not kSpeech's
  const char* told;      // the line on standard error
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ControlChannels : public ControlSound, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ControlChannels, SwitchWhereTheSpeechOnItsOwnChannelWould) {
  const ChannelCase& c = GetParam();
  const SpeechLayer speech = c.as_other_speech ? SpeechLayer{kOtherSpeech, -18} : kLavalier;
  const CommandResult mono = Report(std::string(c.name) + "_mono", {ChannelSound{{speech}}});
  ASSERT_EQ(mono.exit_code, 0) << mono.err;
  ASSERT_NE(SwitchPoints(mono), "[]");
  const CommandResult r = Report(c.name, c.channels, c.options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(SwitchPoints(r), SwitchPoints(mono));
  EXPECT_NE(r.err.find(std::string("varnello: control: ") + c.told + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(std::string("\"control_channels\": \"") + c.told + "\""), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlChannels,
    ::testing::Values(ChannelCase{"left_of_two",
                                  {ChannelSound{{kLavalier}}, ChannelSound{}},
                                  {},
                                  false,
                                  "channel 1 of 2 (left); channel 2 is silent"},
                      ChannelCase{"right_of_two_over_faint_noise",
                                  {ChannelSound{{}, -75}, ChannelSound{{kLavalier}}},
                                  {},
                                  false,
                                  "channel 2 of 2 (right); channel 1 is 35 dB quieter, left out"},
                      ChannelCase{
                          "centre_of_5_1",
                          {kMusic, kMusic, ChannelSound{{kLavalier}}, ChannelSound{}, kMusic, kMusic},
                          {},
                          false,
                          "channel 3 of 6 (centre), the centre, which carries the speech; the others are left out"},
                      ChannelCase{"given_channel",
                                  {ChannelSound{{kLavalier}}, ChannelSound{{{kOtherSpeech, -18}}}},
                                  {"--control-channel", "2"},
                                  true,
                                  "channel 2 of 2 (right), as --control-channel asks"}));

TEST_F(ControlSound, TwoSidesThatBothCarrySpeechAreMixedUnlessAskedOtherwise) {
  const std::vector<ChannelSound> both = {ChannelSound{{kLavalier}}, ChannelSound{{kLavalier}}};
  const CommandResult mixed = Report("both", both);
  ASSERT_EQ(mixed.exit_code, 0) << mixed.err;
  EXPECT_NE(mixed.err.find("varnello: control: all 2 channels (left, right) mixed\n"), std::string::npos) << mixed.err;
  const CommandResult asked = Report("both_mix", both, {"--control-channel", "mix"});
  EXPECT_NE(asked.err.find("all 2 channels (left, right) mixed, as --control-channel mix asks"), std::string::npos)
      << asked.err;
  EXPECT_EQ(SwitchPoints(asked), SwitchPoints(mixed));
  const CommandResult missing = Report("both_third", both, {"--control-channel", "3"});
  EXPECT_NE(missing.exit_code, 0);
  EXPECT_NE(missing.err.find("--control-channel 3: its sound has 2 channels"), std::string::npos) << missing.err;
}

TEST(ChannelChoice, LeavesOutQuietChannelsAndTakesACentreThatCarriesSound) {
  const std::vector<std::string> stereo = {"left", "right"};
  const std::vector<std::string> five_one = {"left", "right", "centre", "LFE", "back left", "back right"};
  const std::vector<std::string> unnamed = {"", "", ""};
  const struct {
    const char* name;
    std::vector<double> amplitude;
    const std::vector<std::string>& names;
    int centre;
    std::vector<int> used;  // empty: every channel mixed
    const char* said;
  } cases[] = {
      {"both_alike", {0.1, 0.05}, stereo, -1, {}, "all 2 channels (left, right) mixed"},
      {"silence_throughout", {0, 0}, stereo, -1, {}, "all 2 channels (left, right) mixed"},
      {"one_13_dB_down", {0.1, 0.0224}, stereo, -1, {0}, "channel 1 of 2 (left); channel 2 is 13 dB quieter, left out"},
      {"two_of_three", {0.1, 0, 0.08}, unnamed, -1, {0, 2}, "channels 1 and 3 of 3; channel 2 is silent"},
      {"centre_among_louder_music",
       {0.1, 0.1, 0.05, 0, 0.1, 0.1},
       five_one,
       2,
       {2},
       "channel 3 of 6 (centre), the centre, which carries the speech; the others are left out"},
      {"silent_centre",
       {0.1, 0.1, 0, 0, 0.1, 0.1},
       five_one,
       2,
       {0, 1, 4, 5},
       "channels 1, 2, 5 and 6 of 6 (left, right, back left, back right); channels 3 and 4 are silent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::sound::ChannelChoice choice = cli::sound::ChooseBySound(c.amplitude, c.names, c.centre);
    EXPECT_EQ(choice.mixed, c.used.empty());
    EXPECT_EQ(choice.used, c.used);
    EXPECT_EQ(choice.Describe(), c.said);
  }
}

TEST(ChannelRequest, TakesOneChannelAListOrMix) {
  using cli::sound::ChannelRequest;
  using cli::sound::ParseChannelRequest;
  EXPECT_EQ(ParseChannelRequest("2").channels, std::vector<int>{1});
  EXPECT_EQ(ParseChannelRequest("3,1").channels, (std::vector<int>{0, 2}));
  EXPECT_EQ(ParseChannelRequest("MIX").kind, ChannelRequest::Kind::kMix);
  EXPECT_EQ(ParseChannelRequest("auto").kind, ChannelRequest::Kind::kBySound);
  for (const char* bad : {"0", "1,1", "left", "", "1,"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseChannelRequest(bad), std::invalid_argument);
  }
}

// Speech whose loudest frames reach -40 dBFS (26 dB down) over noise at
// -60 dBFS, as a camera's own microphone hears a speaker far off.
const ChannelSound kQuietCamera{{{kSpeech, -26}}, -60};

class QuietCamera : public ControlSound, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuietCamera, FindsThePausesThatTheSameSpeechThroughALavalierGives) {
  const CommandResult lavalier = Report("lavalier", {ChannelSound{{{kSpeech, 0}}, -60}});
  ASSERT_EQ(lavalier.exit_code, 0) << lavalier.err;
  ASSERT_NE(SwitchPoints(lavalier), "[]");
  const CommandResult quiet = Report(std::string("quiet_") + GetParam(), {kQuietCamera}, {"--threshold", GetParam()});
  ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(SwitchPoints(quiet), SwitchPoints(lavalier)) << quiet.err;
  // The filter is given plevel 8 and the control measured at the gain that puts the threshold there.
  EXPECT_NE(quiet.out.find("\"plevel\": 8,"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("\"gain_db\": "), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.err.find("warning"), std::string::npos) << quiet.err;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, QuietCamera, ::testing::Values("-50dB", "auto"));

TEST_F(ControlSound, SaysTheGainAndTheThresholdItMeets) {
  const CommandResult given = Report("quiet_given", {kQuietCamera}, {"--threshold", "-50dB"});
  ASSERT_EQ(given.exit_code, 0) << given.err;
  EXPECT_NE(given.out.find("\"threshold\": \"-50.0 dBFS (plevel 8 at a gain of +25.9 dB) from --threshold -50dB\""),
            std::string::npos)
      << given.out;
  EXPECT_NE(given.out.find("\"gain_db\": 25.9,\n  \"threshold_dbfs\": -50.0,"), std::string::npos) << given.out;
  EXPECT_NE(given.out.find("\"settings\": \"psec 2, -50.0 dBFS (plevel 8 at a gain of +25.9 dB), switchat 5\""),
            std::string::npos)
      << given.out;
  // Auto: 6 dB above the noise, wherever that lies.
  const CommandResult automatic = Report("quiet_auto", {kQuietCamera}, {"--threshold", "auto"});
  EXPECT_NE(automatic.err.find("varnello: threshold: -53.9 dBFS (plevel 8 at a gain of +29.8 dB) picked by auto, "
                               "6.0 dB above the noise floor (noise floor -59.9 dBFS)"),
            std::string::npos)
      << automatic.err;
}

TEST_F(ControlSound, WarnsWhereTheDefaultThresholdSitsInsideTheSpeech) {
  // Speech 20 dB down with a sentence 10 dB softer still, straight after a
  // louder one, and one real pause: the default plevel 2 (-36.1 dBFS) takes
  // the soft sentence for a pause too.
  const std::vector<generated::Segment> loud = {{1.6, true}, {2.4, false}, {1.6, true}, {2.4, false}, {2.0, true}};
  const std::vector<generated::Segment> soft = {{1.6, false}, {2.4, true}};
  const CommandResult r = Report("soft_sentence", {ChannelSound{{{loud, -20}, {soft, -30}}, -60}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(SwitchPoints(r), "[]");
  EXPECT_NE(r.err.find("varnello: warning: the threshold -36.1 dBFS is within 4 dB of the speech's level"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; 1 of 2 switches fall between words; try --threshold auto or --threshold -4"),
            std::string::npos)
      << r.err;
  // The same speech through a lavalier, at full level: no warning.
  const CommandResult clear = Report("clear_sentences", {ChannelSound{{{loud, 0}, {soft, -10}}, -60}});
  EXPECT_EQ(clear.err.find("warning"), std::string::npos) << clear.err;
}

// The rule itself: speech at -20 dBFS, pauses of 60 frames (a pause is over 50).
TEST(InSpeechWarning, CountsThePausesNearlyAsLoudAsTheSpeechThatAreAboveTheRoomNoise) {
  const struct {
    const char* name;
    const char* threshold;
    double pause_dbfs[3];
    const char* warning;  // a piece of it; "" for none
  } cases[] = {
      {"real_pauses", "-40dB", {-60, -60, -60}, ""},
      {"threshold_near_the_speech",
       "-23dB",
       {-60, -60, -60},
       "the threshold -23.0 dBFS is within 4 dB of the "
       "speech's level (-20.0 dBFS); 0 of 3 switches"},
      {"soft_speech_taken_for_pauses",
       "-26dB",
       {-28, -60, -29},
       "2 of 3 switches fall between words (pauses within 12 dB of the speech's level, -20.0 dBFS): the threshold "
       "-26.0 dBFS sits inside the speech; try --threshold auto or --threshold -40dB"},
      {"one_soft_pause_of_three", "-26dB", {-28, -60, -60}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::analysis::Threshold threshold =
        cli::analysis::ResolveThreshold(cli::analysis::ParseThreshold(c.threshold), -60);
    cli::analysis::ControlLevels measured{{-1}, {-1}};
    auto add = [&](int frames, double dbfs) {
      const double amplitude = std::pow(10.0, dbfs / 20);
      const bool loud = dbfs > threshold.dbfs();
      for (int i = 0; i < frames; ++i) {
        measured.levels.push_back(loud ? threshold.plevel + 5 : threshold.plevel - 1);
        measured.amplitude.push_back(amplitude);
      }
    };
    for (double pause : c.pause_dbfs) {
      add(40, -20);
      add(60, pause);
    }
    add(40, -20);
    const std::string warning = cli::analysis::InSpeechWarning(measured, threshold, 50);
    if (*c.warning == '\0')
      EXPECT_EQ(warning, "");
    else
      EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
  }
}

}  // namespace
