// A conversation's plan where a camera has no picture: started late or
// stopped early, it is stood in for by the wide camera, else by the first
// camera that has one, and black stays only where none has.
#include "speakers/plan_coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cli::speakers::CoverPlan;
using cli::speakers::ShotReason;
using cli::speakers::SpeakerPlan;
using cli::speakers::SpeakerShot;

// "0011122" as a camera for each frame, one shot for each run, each a speaker's.
SpeakerPlan PlanOf(const std::string& cameras) {
  SpeakerPlan plan;
  for (size_t f = 0; f < cameras.size(); ++f) {
    const int camera = cameras[f] - '0';
    plan.cameras.push_back(camera);
    if (f == 0 || camera != plan.cameras[f - 1])
      plan.shots.push_back({static_cast<int>(f), static_cast<int>(f), camera, camera, ShotReason::kSpeaks});
    else
      plan.shots.back().last_frame = static_cast<int>(f);
  }
  return plan;
}

// "..XXXX" for each camera: X where it has a picture.
std::vector<std::vector<bool>> CoverageOf(const std::vector<std::string>& cameras) {
  std::vector<std::vector<bool>> covered;
  for (const std::string& own : cameras) {
    covered.emplace_back();
    for (char c : own) covered.back().push_back(c == 'X');
  }
  return covered;
}

std::string CamerasOf(const SpeakerPlan& plan) {
  std::string text;
  for (int camera : plan.cameras) text += static_cast<char>('0' + camera);
  return text;
}

struct CoverCase {
  const char* name;
  std::string planned;
  std::vector<std::string> covered;
  int wide;
  std::string shown;
};

class CoverPlanTable : public testing::TestWithParam<CoverCase> {};

TEST_P(CoverPlanTable, ShowsACameraThatHasAPicture) {
  const CoverCase& c = GetParam();
  SpeakerPlan plan = PlanOf(c.planned);
  CoverPlan(plan, CoverageOf(c.covered), c.wide);
  EXPECT_EQ(CamerasOf(plan), c.shown);
  // The shots are the runs of the cameras shown, and each replaced run says why.
  ASSERT_FALSE(plan.shots.empty());
  EXPECT_EQ(plan.shots.front().first_frame, 0);
  EXPECT_EQ(plan.shots.back().last_frame, static_cast<int>(c.shown.size()) - 1);
  for (size_t s = 0; s < plan.shots.size(); ++s) {
    const SpeakerShot& shot = plan.shots[s];
    if (s > 0) {
      EXPECT_EQ(shot.first_frame, plan.shots[s - 1].last_frame + 1);
      EXPECT_NE(shot.camera, plan.shots[s - 1].camera);
    }
    for (int f = shot.first_frame; f <= shot.last_frame; ++f)
      EXPECT_EQ(plan.cameras[static_cast<size_t>(f)], shot.camera);
    const bool replaced =
        c.planned[static_cast<size_t>(shot.first_frame)] != c.shown[static_cast<size_t>(shot.first_frame)];
    EXPECT_EQ(shot.reason == ShotReason::kNoPicture, replaced) << "shot " << s;
    if (replaced) {
      EXPECT_EQ(shot.speaker, -1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CoverPlanTable,
    testing::Values(CoverCase{"every_camera_covers", "0011", {"XXXX", "XXXX"}, -1, "0011"},
                    CoverCase{"late_camera_stood_in_for_by_the_first", "1100", {"XXXX", "..XX"}, -1, "0000"},
                    CoverCase{"late_camera_stood_in_for_by_the_wide", "1100", {"XXXX", "..XX", "XXXX"}, 2, "2200"},
                    CoverCase{"ended_camera_then_the_first_that_has_one", "2222", {"...X", "XXXX", "XX.."}, -1, "2210"},
                    CoverCase{"where_none_has_a_picture_the_plan_stays", "0011", {"X...", "XX.."}, -1, "0111"},
                    CoverCase{"wide_without_a_picture_then_the_first", "1111", {"XXXX", "..XX", "X..."}, 2, "2011"}),
    [](const testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

}  // namespace
