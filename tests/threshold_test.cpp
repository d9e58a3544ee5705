// The quiet threshold in dBFS and as a plevel: parsing, rounding, warnings,
// and what a tone at a known level measures through the whole command.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/threshold.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"
#include "tests/support/tone_wav.h"

namespace {

using cli::analysis::ParsePlevel;
using cli::analysis::ParseThreshold;
using cli::analysis::ResolveThreshold;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// NaN marks a floor that was not measured, unlike -inf, which is a measured digital silence. A
// threshold given outright still resolves with it and draws no floor warning, so the parsing tests
// see the parser's effect alone.
constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// `plevel` decides how `message` is used: below 0 it must appear in the exception's text,
// otherwise in the warning of the resolved threshold.
struct ParseCase {
  const char* option;  // "--plevel" or "--threshold"
  const char* text;
  int plevel;             // -1: refused
  const char* message;    // part of the refusal or of the one warning; "" for neither
};
// GoogleTest finds this by the argument's namespace and prints the option and text when a case
// fails; without it the parameter would show as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.option << " " << c.text; }

class ThresholdParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ThresholdParsing, GivesThePlevelAndWarnsOrRefuses) {
  const ParseCase& c = GetParam();
  // Both parsers have the same signature, so one pointer serves either option.
  const auto parse = std::string(c.option) == "--plevel" ? ParsePlevel : ParseThreshold;
  if (c.plevel < 0) {
    try {
      parse(c.text);
      // Reached when the parser returns instead of throwing; FAIL also leaves the test here. An
      // exception of another type is not caught and fails the test as well.
      FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    return;
  }
  const cli::analysis::ThresholdChoice choice = parse(c.text);
  // Parsing yields just a choice; resolving it against a noise floor gives the plevel, the gain
  // and the warnings.
  const cli::analysis::Threshold threshold = ResolveThreshold(choice, kNotMeasured);
  EXPECT_EQ(threshold.plevel, c.plevel);
  // A level in dBFS must come back unrounded, with the gain making up the distance to plevel 8.
  // For -36 dBFS that is about -24.1 + 36, a gain of 11.9 dB.
  if (choice.kind == cli::analysis::ThresholdChoice::Kind::kDbfs) {
    EXPECT_NEAR(threshold.dbfs(), choice.dbfs, 1e-9);
    EXPECT_NEAR(threshold.gain_db, cli::analysis::DbfsOfLevel(8) - choice.dbfs, 1e-9);
  } else {
    EXPECT_EQ(threshold.gain_db, 0);  // --plevel as given
  }
  if (*c.message == '\0') {
    // The streamed warnings[0] is evaluated when the expectation fails, and then the list has a
    // first entry.
    EXPECT_TRUE(threshold.warnings.empty()) << threshold.warnings[0];
  } else {
    // Fatal on purpose: the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(threshold.warnings.size(), 1u);
    EXPECT_NE(threshold.warnings[0].find(c.message), std::string::npos) << threshold.warnings[0];
  }
}

// The accepted dBFS texts cover a bare number, a unit in either case and a space before it. They
// run from -90, far under plevel 1, to -2.14, close to the top, and all land on plevel 8. Among
// the refusals, "nan" is there because common number parsers take it as a number, and "-36 dBV"
// because its unit merely begins like dB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdParsing,
    ::testing::Values(ParseCase{"--plevel", "0", 0, ""}, ParseCase{"--plevel", "2", 2, ""},
                      ParseCase{"--plevel", "100", 100, ""},
                      ParseCase{"--plevel", "2.7", -1, "2.7 is not a whole number from 0 to 100"},
                      ParseCase{"--plevel", "120", -1, "120 is not a whole number from 0 to 100"},
                      ParseCase{"--plevel", "-1", -1, "not a whole number"},
                      ParseCase{"--plevel", "two", -1, "not a whole number"},
                      ParseCase{"--plevel", "", -1, "not a whole number"},
                      // Met exactly at plevel 8 and a gain, however low.
                      ParseCase{"--threshold", "-36dB", 8, ""}, ParseCase{"--threshold", "-36.1 dBFS", 8, ""},
                      ParseCase{"--threshold", "-36", 8, ""}, ParseCase{"--threshold", "-30DB", 8, ""},
                      ParseCase{"--threshold", "-20dB", 8, ""}, ParseCase{"--threshold", "-33dB", 8, ""},
                      ParseCase{"--threshold", "-2.14dB", 8, ""}, ParseCase{"--threshold", "-35dB", 8, ""},
                      ParseCase{"--threshold", "-38dB", 8, ""}, ParseCase{"--threshold", "-45dB", 8, ""},
                      ParseCase{"--threshold", "-50dB", 8, ""}, ParseCase{"--threshold", "-90dB", 8, ""},
                      ParseCase{"--threshold", "-1dB", -1, "above plevel 100 (-2.1 dBFS)"},
                      ParseCase{"--threshold", "+3dB", -1, "above plevel 100"},
                      ParseCase{"--threshold", "loud", -1, "loud is not a level in dBFS"},
                      ParseCase{"--threshold", "-36 dBV", -1, "not a level in dBFS"},
                      ParseCase{"--threshold", "nan", -1, "not a level in dBFS"}));

// Levels are printed to one decimal, and digital silence gets words of its own in the noise floor
// text instead of a number.
TEST(Threshold, DescribesThePlevelWithItsDbfs) {
  EXPECT_EQ(cli::analysis::DescribePlevel(2), "plevel 2 (-36.1 dBFS)");
  EXPECT_EQ(cli::analysis::DescribePlevel(100), "plevel 100 (-2.1 dBFS)");
  EXPECT_EQ(cli::analysis::DescribePlevel(0), "plevel 0 (-inf dBFS)");
  EXPECT_EQ(cli::analysis::NoiseFloorText(-37), "noise floor -37.0 dBFS");
  EXPECT_EQ(cli::analysis::NoiseFloorText(-std::numeric_limits<double>::infinity()),
            "no noise floor (digital silence)");
  // Starts at 1, because plevel 0 stands at -inf dBFS and has no finite level to convert back.
  for (int plevel = 1; plevel <= cli::analysis::kMaxPlevel; ++plevel) {
    SCOPED_TRACE(plevel);
    EXPECT_EQ(cli::analysis::PlevelOfDbfs(cli::analysis::DbfsOfLevel(plevel)),
              plevel);  // each plevel's dB gives it back
  }
}

// `warnings` must match in number as well as in text, so an empty list asserts that nothing is
// said. A default-made `choice` stands for no option given, which resolves to plevel 2.
struct FloorCase {
  const char* name;
  cli::analysis::ThresholdChoice choice;
  double noise_floor_dbfs;
  int plevel;
  std::vector<const char*> warnings;  // a part of each warning, in order
};
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

// Goes through the option's own parser, so the cases hold the same choice that the command line
// would give.
cli::analysis::ThresholdChoice Plevel(int plevel) {
  cli::analysis::ThresholdChoice choice = ParsePlevel(std::to_string(plevel));
  return choice;
}

// The hint depends on whether auto would help. With a floor of -70, auto would pick -64, well
// under a loudest frame of -37.5, so auto is suggested. With a floor of -30 it would pick -24,
// above a loudest frame of -26.6, so a number is suggested instead: -28, a little under that
// frame.
TEST(Threshold, AControlNeverLouderThanTheThresholdIsWarnedAboutWithWhatToTry) {
  const double inf = std::numeric_limits<double>::infinity();
  auto threshold = [](cli::analysis::ThresholdChoice choice, double floor) { return ResolveThreshold(choice, floor); };
  const cli::analysis::ThresholdChoice automatic = ParseThreshold("auto");
  const struct {
    const char* name;
    cli::analysis::Threshold threshold;
    // Compared with the threshold's plevel, and a frame equal to it is still quiet: level 1 at
    // plevel 1 draws the warning, level 3 at plevel 2 does not.
    int loudest_level;
    // The same frame in dBFS; the message prints it and the suggested level lies just under it.
    double loudest_dbfs;
    std::string warning;  // "" for none
  } cases[] = {
      {"louder", threshold(cli::analysis::ThresholdChoice{}, -60), 3, -33, ""},
      {"auto_would_cross", threshold(cli::analysis::ThresholdChoice{}, -70), 2, -37.5,
       "the control is never louder than plevel 2 (-36.1 dBFS), its loudest frame -37.5 dBFS: every frame counts as "
       "quiet, so no pause is found; try --threshold auto"},
      {"below_the_chosen_plevel", threshold(Plevel(8), -30), 6, -26.6,
       "its loudest frame -26.6 dBFS: every frame counts as quiet, so no pause is found; try --threshold -28dB"},
      // Any threshold works: one under the loudest frame, however low.
      {"below_plevel_1", threshold(Plevel(1), kNotMeasured), 1, -42.5, "; try --threshold -44dB"},
      {"auto_too_high", threshold(automatic, -50), 8, -44.5,
       "the control is never louder than -44.0 dBFS (plevel 8 at a gain of +19.9 dB), its loudest frame -44.5 dBFS: "
       "every frame counts as quiet, so no pause is found; try --threshold -46dB"},
      {"digital_silence", threshold(cli::analysis::ThresholdChoice{}, -inf), 0, -inf,
       "the control is digital silence throughout: no pause is found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string warning = cli::analysis::NeverLoudWarning(c.threshold, c.loudest_level, c.loudest_dbfs);
    if (c.warning.empty()) {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
      // For digital silence the loudest level is -inf, which must not reach the message as a
      // number or as a suggested threshold.
      EXPECT_EQ(warning.find("inf"), std::string::npos) << warning;
    }
  }
}
// Both options accept "auto"; this one comes from the --plevel parser, the test above uses the
// other. It is built before main, so an exception here would end the program before any test runs.
const cli::analysis::ThresholdChoice kAuto = ParsePlevel("auto");
// A measured floor of nothing at all: auto answers it with plevel 1, whereas an unmeasured floor
// makes it throw.
constexpr double kSilence = -std::numeric_limits<double>::infinity();

class NoiseFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(NoiseFloor, AutoPicksAMarginAboveItAndNearThresholdsAreWarnedAbout) {
  const FloorCase& c = GetParam();
  const cli::analysis::Threshold threshold = ResolveThreshold(c.choice, c.noise_floor_dbfs);
  EXPECT_EQ(threshold.plevel, c.plevel);
  // The 6 dB margin is checked where it can hold: a floor of -46.1 gives -40.1. Digital silence
  // has no finite level to add to, and a floor of -1 would need +5 dBFS, past the highest
  // threshold allowed.
  if (c.choice.kind == cli::analysis::ThresholdChoice::Kind::kAuto && std::isfinite(c.noise_floor_dbfs) &&
      c.noise_floor_dbfs < -10) {
    EXPECT_NEAR(threshold.dbfs(), c.noise_floor_dbfs + 6, 1e-9);
  }
  // Stops the test before the loop indexes both lists together. The message tests for an empty
  // list first, since the counts may differ because no warning came.
  ASSERT_EQ(threshold.warnings.size(), c.warnings.size()) << (threshold.warnings.empty() ? "" : threshold.warnings[0]);
  for (size_t i = 0; i < c.warnings.size(); ++i)
    EXPECT_NE(threshold.warnings[i].find(c.warnings[i]), std::string::npos) << threshold.warnings[i];
}

// A given threshold is warned about when the floor is above it or less than 3 dB below. Plevel 2
// at -36.1 is 0.9 dB over a floor of -37 and is reported; over -40 the gap is 3.9 dB and nothing
// is said. The suggested level is the floor plus 6 dB: -37 gives -31. Plevel 0 lies below any
// finite floor, but not below digital silence, which is -inf too.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseFloor,
    ::testing::Values(
        // auto: 6 dB above the floor, met at plevel 8 and a gain; plevel 1 over digital silence.
        FloorCase{"auto_room_noise", kAuto, -46.1, 8, {}}, FloorCase{"auto_quiet_room", kAuto, -40, 8, {}},
        FloorCase{"auto_far_below_plevel_1", kAuto, -75, 8, {}},
        FloorCase{"auto_digital_silence", kAuto, kSilence, 1, {}},
        FloorCase{"auto_loud_floor", kAuto, -30, 8, {"noise floor -30.0 dBFS is loud for room noise"}},
        FloorCase{"auto_at_most_plevel_100",
                  kAuto,
                  -1,
                  8,
                  {"is loud for room noise", "noise floor -1.0 dBFS is above -2.1 dBFS (plevel 8 at a gain of"}},
        // Given thresholds near the floor are warned about, with what to try.
        FloorCase{"within_3dB",
                  Plevel(2),
                  -37,
                  2,
                  {"noise floor -37.0 dBFS is within 3 dB of plevel 2 (-36.1 dBFS): pauses may be missed; "
                   "try --threshold -31dB"}},
        FloorCase{"above",
                  ParseThreshold("-36dB"),
                  -30,
                  8,
                  {"noise floor -30.0 dBFS is above -36.0 dBFS (plevel 8 at a gain of +11.9 dB): pauses may be "
                   "missed; try --threshold -24dB"}},
        FloorCase{"clear_of_it", Plevel(2), -40, 2, {}}, FloorCase{"default_clear", {}, -46.1, 2, {}},
        FloorCase{"plevel_0_over_noise", Plevel(0), -60, 0, {"is above plevel 0 (-inf dBFS)"}},
        FloorCase{"plevel_0_over_silence", Plevel(0), kSilence, 0, {}},
        FloorCase{"within_3dB_exactly",
                  ParseThreshold("-42dB"),
                  -44,
                  8,
                  {"noise floor -44.0 dBFS is within 3 dB of -42.0 dBFS (plevel 8 at a gain of +17.9 dB): pauses may "
                   "be missed; try --threshold -38dB"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing measurement must not pass for silence: with NaN, auto throws instead of picking a
// plevel.
TEST(NoiseFloor, AutoNeedsAMeasuredFloor) {
  EXPECT_THROW(ResolveThreshold(kAuto, kNotMeasured), std::logic_error);
}

// A steady 500 Hz tone: 2 s at -20 dBFS, 2.4 s at -30 dBFS, 2 s loud, 2.4 s
// at -30 dBFS, 1.2 s loud. Where the -30 dBFS stretches count as quiet, the
// report switches 25 frames after the last loud frames, 49 and 159.
class ToneThreshold : public ::testing::Test {
 protected:
  // Made once for the whole suite, since rendering the cameras is the slow part and the tests just
  // read the files. The spans add up to 10 s, the 250 frames of each camera at 25 fps.
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 250);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 250);
    testing_support::WriteToneWav(media->Path("tone.wav"), {{2, -20}, {2.4, -30}, {2, -20}, {2.4, -30}, {1.2, -20}});
    // Speech at -40 dBFS over a -70 dBFS floor: below the default threshold throughout.
    testing_support::WriteToneWav(media->Path("faint.wav"), {{2, -40}, {2.4, -70}, {2, -40}, {2.4, -70}, {1.2, -40}});
  }
  // Deleting the object also removes its folder from the disk.
  static void TearDownTestSuite() { delete media; }

  // Runs `report` on the two shared cameras with a chosen control. The tuning goes last, after the
  // arguments common to all calls.
  static CommandResult Report(const std::vector<std::string>& tuning, const std::string& format = "json",
                              const std::string& control = "tone.wav") {
    std::vector<std::string> args = {"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"),
                                     "-c",     media->Path(control),    "-q", "--format", format};
    args.insert(args.end(), tuning.begin(), tuning.end());
    return RunVarnello(args);
  }
  static MediaFolder* media;
};
MediaFolder* ToneThreshold::media = nullptr;

TEST_F(ToneThreshold, ATone30DbBelowFullScaleIsQuietOnlyAboveIt) {
  // -30 dBFS lies between plevel 4 (-30.1 dBFS) and plevel 5 (-28.2 dBFS);
  // a threshold in dBFS is met exactly, at plevel 8 and a gain.
  const struct {
    std::vector<std::string> tuning;
    // Whether the -30 dBFS stretches count as pauses between louder speech. It is false for -19 dB
    // as well, where the speech is quiet too and no pause stands out.
    bool quiet;
    // Text the JSON must contain; for some cases this is the threshold in dBFS and not the plevel.
    const char* plevel;
  } cases[] = {
      {{"--plevel", "5"}, true, "\"plevel\": 5,"},
      {{"--plevel", "4"}, false, "\"plevel\": 4,"},
      {{"--threshold", "-29.5dB"}, true, "\"threshold_dbfs\": -29.5,"},
      {{"--threshold", "-30.5dB"}, false, "\"threshold_dbfs\": -30.5,"},
      {{"--threshold", "-31dB"}, false, "\"plevel\": 8,"},
      {{"--threshold", "-21dB"}, true, "\"plevel\": 8,"},
      {{"--threshold", "-19dB"}, false, "\"plevel\": 8,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tuning[0] + " " + c.tuning[1]);
    const CommandResult r = Report(c.tuning);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.plevel), std::string::npos) << r.out;
    // Louder than -20 dBFS everything is quiet: no loud frame, no pause
    // ends, and the filter's one switch falls before any word: passed over.
    const bool all_quiet = c.tuning[1] == "-19dB";
    // The last loud frames 49 and 159 plus 25 give 74 and 184.
    const char* points = c.quiet && !all_quiet ? "\"switch_points\": [74, 184]" : "\"switch_points\": []";
    EXPECT_NE(r.out.find(points), std::string::npos) << r.out;
    if (all_quiet) {
      EXPECT_NE(r.out.find("\"passed_over\": [{\"frame\": 25, \"reason\": \"lead-in\"}]"), std::string::npos) << r.out;
    }
  }
}

// Checks the measured floor first, then the warning that follows from it, then that auto cures it.
TEST_F(ToneThreshold, TheNoiseFloorOfATone30DbBelowFullScaleMeasuresThat) {
  const CommandResult r = Report({});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const size_t at = r.out.find("\"noise_floor_dbfs\": ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The key with its colon and space is 20 characters long; stod stops by itself at the first
  // character after the number.
  const double floor = std::stod(r.out.substr(at + 20));
  EXPECT_NEAR(floor, -30, 0.1);
  EXPECT_GT(floor, cli::analysis::DbfsOfLevel(4));  // within one plevel step: between plevel 4 and 5
  EXPECT_LT(floor, cli::analysis::DbfsOfLevel(5));
  // The default plevel 2 lies below it: nothing is quiet, and the warning says what to try.
  EXPECT_NE(r.out.find("\"switch_points\": []"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("varnello: warning: noise floor -30.0 dBFS is above plevel 2 (-36.1 dBFS): pauses may be "
                       "missed; try --threshold -24dB"),
            std::string::npos)
      << r.err;

  // The floor of -30 plus 6 dB gives -24.0. Plevel 8 lies at about -24.1, so the gain is slightly
  // negative, -0.1 dB.
  for (const char* option : {"--plevel", "--threshold"}) {
    SCOPED_TRACE(option);
    const CommandResult automatic = Report({option, "auto"}, "text");
    ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
    EXPECT_NE(automatic.out.find("threshold -24.0 dBFS (plevel 8 at a gain of -0.1 dB) picked by auto, 6.0 dB above "
                                 "the noise floor; noise floor -30.0 dBFS"),
              std::string::npos)
        << automatic.out;
    // The text report gives the last frame of the stretch, 183, where the JSON gives the switch
    // back at 184.
    EXPECT_NE(automatic.out.find("74       183 "), std::string::npos) << automatic.out;
    EXPECT_NE(automatic.err.find("varnello: threshold: -24.0 dBFS (plevel 8 at a gain of -0.1 dB) picked by auto"),
              std::string::npos)
        << automatic.err;
  }
}

// The speech at -40 dBFS stays under plevel 2 at -36.1, so every frame is quiet. Auto picks -64, 6
// dB above the -70 floor, and the speech crosses it.
TEST_F(ToneThreshold, AControlTooFaintToCrossTheThresholdIsWarnedAbout) {
  const CommandResult r = Report({}, "json", "faint.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string warning = "the control is never louder than plevel 2 (-36.1 dBFS), its loudest frame -40.0 dBFS: "
                              "every frame counts as quiet, so no pause is found; try --threshold auto";
  EXPECT_NE(r.err.find("varnello: warning: " + warning + "\n"), std::string::npos) << r.err;
  // The brackets on both sides make this the only warning; the floor, far below the threshold,
  // adds none.
  EXPECT_NE(r.out.find("\"warnings\": [\"" + warning + "\"]"), std::string::npos) << r.out;
  // As the hint says: auto finds both pauses.
  const CommandResult automatic = Report({"--threshold", "auto"}, "json", "faint.wav");
  ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
  EXPECT_NE(automatic.out.find("\"switch_points\": [74, 184]"), std::string::npos) << automatic.out;
  EXPECT_EQ(automatic.err.find("never louder"), std::string::npos) << automatic.err;
}

// render measures the control in its filter's one scan and says what report
// says of it: a floor above the threshold, a threshold near the floor, a
// control never louder than the threshold, and what "auto" picked.
TEST_F(ToneThreshold, RenderSaysWhatReportSaysOfTheNoiseFloor) {
  // Each case runs `report` and `render` with the same control and tuning and compares what they
  // print on standard error.
  const struct {
    const char* control;
    std::vector<std::string> tuning;
    const char* said;  // part of the lines both print
  } cases[] = {
      {"tone.wav", {}, "noise floor -30.0 dBFS is above plevel 2"},
      {"tone.wav", {"--threshold", "-28dB"}, "noise floor -30.0 dBFS is within 3 dB of -28.0 dBFS"},
      {"faint.wav", {}, "the control is never louder than plevel 2"},
      {"tone.wav", {"--threshold", "auto"}, "varnello: threshold: -24.0 dBFS (plevel 8"},
  };
  // A folder for this test's renders, apart from the shared media, so that it goes when the test
  // ends.
  MediaFolder out;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + (c.tuning.empty() ? "" : " " + c.tuning[1]));
    const CommandResult report = Report(c.tuning, "json", c.control);
    ASSERT_EQ(report.exit_code, 0) << report.err;
    std::vector<std::string> args = {"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c",
                                     media->Path(c.control), "-q", "-o", out.Path("out.y4m")};
    args.insert(args.end(), c.tuning.begin(), c.tuning.end());
    const CommandResult render = RunVarnello(args);
    ASSERT_EQ(render.exit_code, 0) << render.err;
    const std::string said = testing_support::CommandMessages(report.err);
    // Without this check, two runs that both said nothing would pass the comparison below.
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(testing_support::CommandMessages(render.err), said);
  }
}

// Covers the wording in the text report, a level under plevel 1, and the two kinds of refusal.
TEST_F(ToneThreshold, TheCommandSaysThePlevelInDbfsAndRefusesFractions) {
  const CommandResult text = Report({"--threshold", "-28dB"}, "text");
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // The gain is the distance from -28 up to plevel 8 at about -24.1, 3.9 dB.
  EXPECT_NE(text.out.find("threshold -28.0 dBFS (plevel 8 at a gain of +3.9 dB) from --threshold -28dB"),
            std::string::npos)
      << text.out;
  // Below plevel 1 (-42.1 dBFS) too, without rounding.
  const CommandResult low = Report({"--threshold", "-45dB"});
  ASSERT_EQ(low.exit_code, 0) << low.err;
  EXPECT_NE(low.out.find("\"threshold_dbfs\": -45.0,"), std::string::npos) << low.out;
  EXPECT_EQ(low.err.find("becomes plevel"), std::string::npos) << low.err;
  for (const char* bad : {"2.7", "120"}) {
    SCOPED_TRACE(bad);
    const CommandResult r = Report({"--plevel", bad});
    // Refused arguments end with exit code 2 and leave standard output empty, so no partial report
    // can be taken for a result.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(std::string("--plevel: ") + bad + " is not a whole number from 0 to 100"), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // Each option is valid alone, and the two levels nearly agree; giving both is refused all the
  // same.
  const CommandResult both = Report({"--plevel", "2", "--threshold", "-36dB"});
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_NE(both.err.find("--plevel excludes --threshold"), std::string::npos) << both.err;
}

}  // namespace
