// Building and releasing the filter: what reaches it, what it holds, what it
// gives back.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ObservedClip;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::Host;
using testing_support::Levels;
using testing_support::SwitchPointsOf;

TEST(Construction, FilterHoldsOneReferenceToEachClipUntilReleased) {
  Host host;
  ClipSet clips(Description(100), {});
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc);
  EXPECT_EQ(clips.clip1->references(), 2);
  EXPECT_EQ(clips.clip2->references(), 2);
  EXPECT_EQ(clips.control->references(), 2);
  filter = PClip();  // the host's reference was the only one
  EXPECT_EQ(clips.clip1->references(), 1);
  EXPECT_EQ(clips.clip2->references(), 1);
  EXPECT_EQ(clips.control->references(), 1);
}

TEST(Construction, FilterIsTheLastHolderOfItsClips) {
  Host host;
  bool destroyed[3] = {false, false, false};
  struct Watched : ObservedClip {
    Watched(const VideoInfo& vi, int source, bool* flag) : ObservedClip(vi, source), flag_(flag) {}
    ~Watched() override { *flag_ = true; }
    bool* flag_;
  };
  const VideoInfo vi = Description(100);
  PClip filter = host.Varnello(new Watched(vi, 1, &destroyed[0]), new Watched(vi, 2, &destroyed[1]),
                               new Watched(vi, 3, &destroyed[2]));
  EXPECT_FALSE(destroyed[0] || destroyed[1] || destroyed[2]);
  filter = PClip();
  EXPECT_TRUE(destroyed[0] && destroyed[1] && destroyed[2]);
}

TEST(Construction, DescribesItselfAsClip1) {
  Host host;
  VideoInfo a = Description(100, 30000, 1001), b = a, control = Description(100, 24, 1);
  a.image_type = 7;
  a.num_audio_samples = 123456;
  b.audio_samples_per_second = 0;
  control.pixel_type = CS_BGR24;
  PClip filter = host.Varnello(new ObservedClip(a, 1), new ObservedClip(b, 2), new ObservedClip(control, 3));
  const VideoInfo& vi = filter->GetVideoInfo();
  EXPECT_EQ(std::memcmp(&vi, &a, sizeof vi), 0);
}

// The numbers reach the filter as the script gave them: the pauses found
// in a designed control clip show the pause length, quiet level and switch
// position that the filter used.
struct ReachCase {
  const char* name;
  std::vector<NamedArgument> named;
  std::vector<int> levels;
  std::vector<int> points;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ArgumentsReachTheFilter : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ArgumentsReachTheFilter, AsThePausesShow) {
  const ReachCase& c = GetParam();
  Host host;
  ClipSet clips(Description(static_cast<int>(c.levels.size())), c.levels);
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, c.named);
  EXPECT_EQ(SwitchPointsOf(filter, &host.env), c.points);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ArgumentsReachTheFilter,
    ::testing::Values(
        // psec 2.0 at 25 fps is 50 frames, plevel 2 makes level 2 quiet and
        // switchat 5 puts the point 51 × 5 / 10 = 25 frames after the last
        // loud one. A run of exactly 50 quiet frames is no pause.
        ReachCase{"defaults", {}, Levels({{1, 0}, {9, 10}, {50, 2}, {1, 3}, {51, 2}, {1, 10}}), {85}},
        // The int 3 stands for 3.0 seconds: 75 frames; switchat 10 puts the
        // point where the pause is recognised.
        ReachCase{"psec_int_switchat_ten", {{"psec", 3}, {"switchat", 10}},
                  Levels({{1, 0}, {9, 10}, {75, 0}, {1, 10}, {76, 0}, {1, 10}}), {161}},
        // plevel 99.9 is truncated to 99: 99 is quiet, 100 loud.
        ReachCase{"plevel_truncated", {{"psec", 0.12f}, {"plevel", 99.9f}, {"switchat", 0}},
                  Levels({{1, 0}, {1, 100}, {3, 99}, {1, 100}, {2, 99}, {1, 100}}), {1}},
        ReachCase{"plevel_int", {{"psec", 0.12f}, {"plevel", 50}, {"switchat", 0}},
                  Levels({{1, 0}, {1, 51}, {2, 50}, {1, 51}, {3, 50}, {1, 51}}), {4}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
