// The shots the output shows from the filter's switches, on frames written
// as strings: the shortest shot, the quiet before the first word, and the
// cameras' pictures on the timeline.
#include "analysis/shot_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using cli::analysis::PassedOverSwitch;
using cli::analysis::PlanShots;
using cli::analysis::ShotInputs;
using cli::analysis::ShotPlan;
using cli::analysis::ShotRules;

struct ShotCase {
  const char* name;
  const char* sources;   // the filter's, a digit a frame: 1, 2, 0 for black
  const char* covered1;  // 'x' where clip1 has a picture, '.' where not; "" for everywhere
  const char* covered2;
  const char* levels;  // 'L' loud, '-' quiet; "" for loud throughout
  int min_shot_frames;
  const char* shown;    // the plan's sources
  const char* cameras;  // the cameras on; "" for the same as shown
  const char* passed;   // each passed over switch as "FRAME:reason", separated by spaces
};

std::ostream& operator<<(std::ostream& out, const ShotCase& c) { return out << c.name; }

std::vector<int> Digits(const std::string& text) {
  std::vector<int> digits;
  for (const char c : text) digits.push_back(c - '0');
  return digits;
}

std::vector<bool> Covered(const std::string& text) {
  std::vector<bool> covered;
  for (const char c : text) covered.push_back(c == 'x');
  return covered;
}

std::string Text(const std::vector<int>& digits) {
  std::string text;
  for (const int d : digits) text += static_cast<char>('0' + d);
  return text;
}

std::string Passed(const std::vector<PassedOverSwitch>& passed) {
  std::string text;
  for (const PassedOverSwitch& p : passed)
    text += (text.empty() ? "" : " ") + std::to_string(p.frame) + ":" + cli::analysis::ReasonName(p.reason);
  return text;
}

class ShotPlanTable : public testing::TestWithParam<ShotCase> {};

TEST_P(ShotPlanTable, ShowsThePlannedCameras) {
  const ShotCase& c = GetParam();
  ShotInputs inputs;
  inputs.sources = Digits(c.sources);
  inputs.covered[0] = Covered(c.covered1);
  inputs.covered[1] = Covered(c.covered2);
  inputs.plevel = 2;
  for (const char l : std::string(c.levels)) inputs.levels.push_back(l == 'L' ? 40 : 1);
  if (!inputs.levels.empty()) inputs.levels[0] = -1;  // frame 0 is never measured
  ShotRules rules;
  rules.min_shot_frames = c.min_shot_frames;
  const ShotPlan plan = PlanShots(inputs, rules);
  EXPECT_EQ(Text(plan.sources), c.shown);
  EXPECT_EQ(Text(plan.cameras), std::string(c.cameras).empty() ? c.shown : c.cameras);
  EXPECT_EQ(Passed(plan.passed_over), c.passed);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ShotPlanTable,
    testing::Values(
        ShotCase{"without_rules_the_filters_own", "111112222211122", "", "", "", 0, "111112222211122", "", ""},
        ShotCase{"a_short_shot_is_passed_over_and_later_switches_alternate_from_the_screen", "111111221111112222", "",
                 "", "", 4, "111111222222221111", "", "8:min-shot"},
        ShotCase{"a_shot_as_long_as_the_shortest_is_taken", "1111222211", "", "", "", 4, "1111222211", "", ""},
        ShotCase{"no_cut_in_the_quiet_before_the_first_word", "1122221111", "", "", "----LLLLLL", 0, "1111112222", "",
                 "2:lead-in"},
        ShotCase{"no_cut_to_a_camera_without_a_picture", "1100022222", "", ".....xxxxx", "", 0, "1111111111", "",
                 "2:no picture"},
        ShotCase{"the_other_camera_where_the_one_on_ends_then_black", "1111110000", "xxxxxx....", "xxxxxxxx..", "", 0,
                 "1111112200", "1111112222", ""},
        ShotCase{"a_camera_that_starts_late_waits_for_a_switch", "0001111222", "...xxxxxxx", "", "", 0, "2222222111",
                 "", ""}),
    [](const testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

TEST(ShotFrames, RoundsSecondsToFramesAndZeroIsNone) {
  EXPECT_EQ(cli::analysis::ShotFrames(1.0, 25, 1), 25);
  EXPECT_EQ(cli::analysis::ShotFrames(1.0, 30000, 1001), 30);
  EXPECT_EQ(cli::analysis::ShotFrames(0.5, 24, 1), 12);
  EXPECT_EQ(cli::analysis::ShotFrames(0, 25, 1), 0);
}

}  // namespace
