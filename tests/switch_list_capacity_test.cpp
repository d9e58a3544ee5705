// Pauses as dense as the frame count allows: the switch list holds every
// point the scan finds, and nothing past its capacity.
#include <gtest/gtest.h>

#include <vector>

#include "filter/filter_sizes.h"
#include "filter/switch_list.h"
#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::Host;
using testing_support::Levels;

struct DenseCase {
  const char* name;
  float psec;
  int switchat;
  std::vector<int> levels;  // one per frame
  std::vector<int> points;
};
void PrintTo(const DenseCase& c, std::ostream* os) { *os << c.name; }

class DenseSwitchList : public ::testing::TestWithParam<DenseCase> {};

TEST_P(DenseSwitchList, HoldsEveryPointUpToItsCapacity) {
  const DenseCase& c = GetParam();
  const VideoInfo vi = Description(static_cast<int>(c.levels.size()));
  // The fixture is as dense as it may be: its points fill the list.
  const varnello::FilterSizes sizes = varnello::DeriveFilterSizes(vi, vi, c.psec);
  ASSERT_EQ(sizes.switch_list_capacity, static_cast<int64_t>(c.points.size()) + 1);
  Host host;
  ClipSet clips(vi, c.levels);
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, {{"psec", c.psec}, {"switchat", c.switchat}});
  EXPECT_EQ(testing_support::SwitchPointsOf(filter, &host.env), c.points);
}

// psec 0.12 at 25 fps is 2.99999 frames, truncated to a pause of 2: each
// point needs three quiet frames after a loud one, four frames in all.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DenseSwitchList,
    ::testing::Values(
        DenseCase{"eight_frames_two_points", 0.12f, 10, Levels({{1, 0}, {3, 0}, {1, 50}, {3, 0}}), {3, 7}},
        DenseCase{"twelve_frames_three_points",
                  0.12f,
                  10,
                  Levels({{1, 0}, {3, 0}, {1, 50}, {3, 0}, {1, 50}, {3, 0}}),
                  {3, 7, 11}},
        DenseCase{"switch_at_the_last_loud_frame", 0.12f, 0, Levels({{1, 0}, {3, 0}, {1, 50}, {3, 0}}), {0, 4}},
        // 0.16 s is 3.99999 frames: a pause of 3, five frames a point.
        DenseCase{"ten_frames_pause_of_three", 0.16f, 10, Levels({{1, 0}, {4, 0}, {1, 50}, {4, 0}}), {4, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchListBound, DropsWhatWouldNotFit) {
  varnello::SwitchList list;
  ASSERT_TRUE(list.Allocate(3));  // the count and two points
  for (int point : {3, 7, 11}) list.Append(point);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{3, 7}));
}

}  // namespace
