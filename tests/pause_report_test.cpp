// Why each cut falls where it does, in the report: the pause behind each
// switch and the quiet stretches too short to be pauses, in JSON and text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/control_levels.h"
#include "analysis/filter_call.h"
#include "export/run_report.h"
#include "export/switch_report.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr double kThresholdDbfs = -36.1;  // plevel 2

class PauseReport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 300, 64, 48);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 300, 64, 48);
    // Talk, a gap of 1.1 s, talk, two pauses of 2.4 s: 12 s.
    testing_support::WriteSpeechWav(
        media->Path("speech.wav"),
        {{1.5, true}, {1.1, false}, {1.5, true}, {2.4, false}, {1.5, true}, {2.4, false}, {1.6, true}}, 12);
  }
  static void TearDownTestSuite() { delete media; }

  static CommandResult Report(std::vector<std::string> more) {
    std::vector<std::string> args = {"report", media->Path("cam1.mkv"),   media->Path("cam2.mkv"),
                                     "-c",     media->Path("speech.wav"), "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return RunVarnello(args);
  }

  static MediaFolder* media;
};
MediaFolder* PauseReport::media = nullptr;

TEST_F(PauseReport, JsonGivesEachSwitchItsPauseAndEachShortStretchItsShortfall) {
  const CommandResult r = Report({"--format", "json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out);
  const auto& switches = report.at("switches");
  ASSERT_EQ(switches.size(), 2u) << r.out;
  ASSERT_EQ(report.at("switch_points").size(), 2u);  // the existing members stay
  const double talk_ends[] = {4.1, 8.0};
  for (size_t k = 0; k < switches.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& s = switches[k];
    EXPECT_EQ(s.at("frame"), report.at("switch_points")[k]);
    EXPECT_NEAR(s.at("time").get<double>(), s.at("frame").get<int>() / 25.0, 1e-9);
    const auto& pause = s.at("pause");
    EXPECT_NEAR(pause.at("start").get<double>(), talk_ends[k], 0.1);
    EXPECT_NEAR(pause.at("seconds").get<double>(), 2.4, 0.1);
    EXPECT_NEAR(pause.at("end").get<double>() - pause.at("start").get<double>(), pause.at("seconds").get<double>(),
                1e-9);
    // Switchat 5: 25 frames (half of the 51 that make a pause) after the last loud frame, 24 into the pause.
    EXPECT_NEAR(s.at("time").get<double>() - pause.at("start").get<double>(), 0.96, 1e-9);
    EXPECT_LT(pause.at("loudest_dbfs").get<double>(), kThresholdDbfs);
    EXPECT_LE(pause.at("mean_dbfs").get<double>(), pause.at("loudest_dbfs").get<double>());
  }
  const auto& short_quiet = report.at("short_quiet");
  ASSERT_EQ(short_quiet.size(), 1u) << r.out;  // the gaps within the words are too short to list
  const auto& gap = short_quiet[0];
  EXPECT_NEAR(gap.at("start").get<double>(), 1.5, 0.1);
  EXPECT_NEAR(gap.at("seconds").get<double>(), 1.1, 0.1);
  EXPECT_LT(gap.at("loudest_dbfs").get<double>(), kThresholdDbfs);
  // It would take a frame more than psec's 2 s.
  EXPECT_NEAR(gap.at("short_by").get<double>(), 2.04 - gap.at("seconds").get<double>(), 1e-9);

  // At --psec 1 the gap is a pause of its own, with its switch.
  const CommandResult shorter = Report({"--format", "json", "--psec", "1"});
  ASSERT_EQ(shorter.exit_code, 0) << shorter.err;
  const nlohmann::json at_one = nlohmann::json::parse(shorter.out);
  ASSERT_EQ(at_one.at("switches").size(), 3u) << shorter.out;
  EXPECT_EQ(at_one.at("switches")[0].at("pause").at("start"), gap.at("start"));
  EXPECT_TRUE(at_one.at("short_quiet").empty());
}

TEST_F(PauseReport, TextSaysWhereEachPauseWasAndWhyTheGapMadeNone) {
  const CommandResult r = Report({});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string expected =
      "\n"
      "quiet 00:00:01.520-00:00:02.600, 1.08 s: 0.96 s short of --psec 2\n"
      "switch at 00:00:05.080 (frame 127): pause 00:00:04.120-00:00:06.480, 2.36 s, loudest -45.8 dBFS\n"
      "switch at 00:00:08.960 (frame 224): pause 00:00:08.000-00:00:10.400, 2.40 s, loudest -45.8 dBFS\n";
  ASSERT_GE(r.out.size(), expected.size());
  EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected) << r.out;
}

TEST(PauseReportOfLevels, StretchesPastTheOutputsLastFrameAreLeftOut) {
  // Frames 10 to 19 quiet, and 30 to 39, of a control that runs 20 frames past the output's 30.
  cli::analysis::ControlLevels measured{std::vector<int>(50, 40), std::vector<double>(50, 0.3)};
  measured.levels[0] = -1;
  for (int n : {10, 30})
    for (int k = n; k < n + 10; ++k) measured.levels[static_cast<size_t>(k)] = 0;
  cli::exports::SwitchReport report = cli::exports::BuildReport(std::vector<int>(30, 1), 25, 1);
  cli::analysis::Tuning tuning;
  tuning.psec = 0.4;  // ten frames: each stretch is one frame short
  cli::exports::AddQuietStretches(report, measured, tuning);
  ASSERT_EQ(report.quiet.short_quiet.size(), 1u);
  EXPECT_EQ(report.quiet.short_quiet[0].first_frame, 10);
  EXPECT_NE(
      cli::exports::FormatText(report).find("quiet 00:00:00.400-00:00:00.800, 0.40 s: 0.04 s short of --psec 0.4\n"),
      std::string::npos);
}

}  // namespace
