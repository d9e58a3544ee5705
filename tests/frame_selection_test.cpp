// Which source each frame comes from, whatever order the host asks in, and
// the operations that always answer with clip1.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::Host;
using testing_support::kClip1;
using testing_support::kClip2;
using testing_support::Levels;
using testing_support::SourcesOf;

// Shared by the ordering and pass-through tests. The control's levels put one switch point at
// frame 100 and the other at 300.
const std::vector<int> kPointsAt100And300 = testing_support::LevelsWithPointsAt100And300();
// At the 25 fps these clips run at, 0.12 s is three frames. A switchat of 0 keeps the point at the
// start of the pause instead of some way into it.
const std::vector<NamedArgument> kPointAtLastLoudFrame = {{"psec", 0.12f}, {"switchat", 0}};

// The range is half-open: 99 is clip1, 100 and 299 are clip2, and 300 is clip1 again.
int Expected(int n) { return (n >= 100 && n < 300) ? kClip2 : kClip1; }

struct OrderCase {
  const char* name;
  bool audio_first;
  std::vector<int> (*order)();
};

// googletest finds this by argument-dependent lookup, so it must stay in OrderCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> InOrder() {
  std::vector<int> order(400);
  std::iota(order.begin(), order.end(), 0);
  return order;
}
std::vector<int> Reversed() {
  std::vector<int> order = InOrder();
  std::reverse(order.begin(), order.end());
  return order;
}
std::vector<int> Shuffled() {
  std::vector<int> order = InOrder();
  // The fixed seed repeats the same order on every run, so a failure can be reproduced.
  std::shuffle(order.begin(), order.end(), std::mt19937(20261218));
  return order;
}
std::vector<int> EachTwice() {
  std::vector<int> order;
  // Gives 0, 0, 1, 1 and so on: asking again for the same frame must not move the source on.
  for (int n : InOrder()) order.insert(order.end(), {n, n});
  return order;
}
// Starts inside clip2's range with no earlier frame asked for, then lands on both sides of each
// point (99 and 100, 299 and 300), on both ends of the clip, and on 100 twice running.
std::vector<int> JumpsAcrossPoints() { return {200, 300, 100, 100, 0, 399, 299, 300, 99}; }

class FrameSelection : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FrameSelection, SourceDependsOnTheFrameNumberAlone) {
  const OrderCase& c = GetParam();
  Host host;
  ClipSet clips(Description(400), kPointsAt100And300);
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, kPointAtLastLoudFrame);
  // Sound may be asked for before any picture. Half the cases do so, to show that the first call's
  // kind does not change the sources.
  if (c.audio_first) {
    int16_t samples[16];
    filter->GetAudio(samples, 0, 16, &host.env);
  }
  const std::vector<int> order = c.order();
  const std::vector<int> sources = SourcesOf(filter, &host.env, order);
  for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(sources[i], Expected(order[i])) << "frame " << order[i];
}

INSTANTIATE_TEST_SUITE_P(Orders, FrameSelection,
                         ::testing::Values(OrderCase{"in_order", true, InOrder},
                                           OrderCase{"in_order_video_only", false, InOrder},
                                           OrderCase{"reversed", true, Reversed},
                                           OrderCase{"shuffled", false, Shuffled},
                                           OrderCase{"each_twice", true, EachTwice},
                                           OrderCase{"jumps_across_points", false, JumpsAcrossPoints}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameSelectionEdges, PointAtFrameZeroShowsClip2First) {
  Host host;
  // Five silent frames, then five loud ones. The only point is at 0, so nothing switches back and
  // frame 9 is still clip2.
  ClipSet clips(Description(10), Levels({{1, 0}, {4, 0}, {5, 50}}));
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, kPointAtLastLoudFrame);
  EXPECT_EQ(SourcesOf(filter, &host.env, {0, 9}), (std::vector<int>{kClip2, kClip2}));
}

TEST(FrameSelectionEdges, NoPauseShowsClip1Throughout) {
  Host host;
  ClipSet clips(Description(50), Levels({{50, 60}}));
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, kPointAtLastLoudFrame);
  EXPECT_TRUE(testing_support::SwitchPointsOf(filter, &host.env).empty());
}

TEST(PassThrough, AudioParityAndDescriptionAreClip1s) {
  Host host;
  ClipSet clips(Description(400), kPointsAt100And300);
  // A flat level unlike the control's pattern, so samples taken from the control would not match.
  clips.clip1->set_frame_levels(Levels({{400, 77}}));
  clips.clip1->set_parity(true);
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, kPointAtLastLoudFrame);
  // 1920 samples is one frame (48000 / 25), so the second start, 288000, is the sound of frame
  // 150, whose picture comes from clip2.
  for (int64_t start : {0, 1920 * 150, 1920 * 399}) {  // frames of clip1 and of clip2
    int16_t got[64], want[64];
    filter->GetAudio(got, start, 64, &host.env);
    clips.p1->GetAudio(want, start, 64, &host.env);
    EXPECT_TRUE(std::equal(got, got + 64, want)) << start;
  }
  EXPECT_EQ(filter->GetFrame(150, &host.env)->tag().source, kClip2);
  // The number is kept across the switch: frame 150 is clip2's own 150, not a count from the
  // switch point.
  EXPECT_EQ(filter->GetFrame(150, &host.env)->tag().number, 150);
  EXPECT_TRUE(filter->GetParity(150));
  EXPECT_EQ(filter->GetVideoInfo().num_frames, 400);
  EXPECT_EQ(filter->GetVersion(), 3);
}

}  // namespace
