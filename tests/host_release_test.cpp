// The module's references in both kinds of host: one that keeps the 2.5
// contract (the project's own) and one that drops one more reference to
// each clip argument after every successful call (as AviSynth+ does on
// Linux). Counts must come back exactly in both, through success, failure,
// chains and teardown.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/releasing_environment.h"
#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ObservedClip;
using testing_support::BasicHost;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::ErrorOf;
using testing_support::kClip1;
using testing_support::kClip2;
using testing_support::Levels;
using testing_support::ReleasingEnvironment;
using testing_support::SourcesOf;

template <typename Environment>
class HostReleaseTest : public ::testing::Test {
 protected:
  BasicHost<Environment> host;
};

using Environments = ::testing::Types<frameserver::ScriptEnvironment, ReleasingEnvironment>;
TYPED_TEST_SUITE(HostReleaseTest, Environments);

// Pauses at 20-39 and 60-79 of 100 frames: switch points 24 and 64 with
// psec 0.4 (10 frames) at 25 fps.
std::vector<int> TwoPauses() { return Levels({{20, 40}, {20, 0}, {20, 40}, {20, 0}, {20, 40}}); }
const std::vector<NamedArgument> kShortPauses = {{"psec", 0.4f}};

std::vector<int> FrameOrder() {
  std::vector<int> order;
  for (int n = 0; n < 100; ++n) order.push_back(n);
  return order;
}

std::vector<int> Expected(int switch1, int switch2) {
  std::vector<int> sources;
  for (int n = 0; n < 100; ++n) sources.push_back(n < switch1 || n >= switch2 ? kClip1 : kClip2);
  return sources;
}

TYPED_TEST(HostReleaseTest, FilterHoldsOneReferenceToEachClipAndGivesThemBack) {
  ClipSet clips(Description(100), TwoPauses());
  {
    PClip filter = this->host.Varnello(clips.p1, clips.p2, clips.pc, kShortPauses);
    EXPECT_EQ(clips.clip1->references(), 2);
    EXPECT_EQ(clips.clip2->references(), 2);
    EXPECT_EQ(clips.control->references(), 2);
    EXPECT_EQ(SourcesOf(filter, &this->host.env, FrameOrder()), Expected(24, 64));
  }
  EXPECT_EQ(clips.clip1->references(), 1);
  EXPECT_EQ(clips.clip2->references(), 1);
  EXPECT_EQ(clips.control->references(), 1);
}

TYPED_TEST(HostReleaseTest, OneClipInTwoPlacesIsCountedForEach) {
  auto* camera = new ObservedClip(Description(100), kClip1);
  camera->set_frame_levels(TwoPauses());
  PClip held(camera);
  ClipSet other(Description(100), {});
  {
    PClip filter = this->host.Varnello(held, other.p2, held, kShortPauses);
    EXPECT_EQ(camera->references(), 3);
    EXPECT_EQ(SourcesOf(filter, &this->host.env, FrameOrder()), Expected(24, 64));
  }
  EXPECT_EQ(camera->references(), 1);
}

TYPED_TEST(HostReleaseTest, FailedCallsTakeNothing) {
  ClipSet clips(Description(100), TwoPauses());
  ClipSet shorter(Description(99), TwoPauses());
  const std::vector<NamedArgument> too_short = {{"psec", 0.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ErrorOf([&] { this->host.Varnello(clips.p1, shorter.p2, clips.pc); }),
              "Varnello:Clips are of different length");
    EXPECT_EQ(ErrorOf([&] { this->host.Varnello(clips.p1, clips.p2, clips.pc, too_short); }),
              "Varnello:psec is too short");
  }
  EXPECT_EQ(clips.clip1->references(), 1);
  EXPECT_EQ(clips.clip2->references(), 1);
  EXPECT_EQ(clips.control->references(), 1);
  EXPECT_EQ(shorter.clip2->references(), 1);
}

// x = Varnello(x, b, a), again and again: each filter is the next one's
// clip1, and the whole chain comes down when the last is dropped.
TYPED_TEST(HostReleaseTest, ChainsComeDownWhole) {
  ClipSet clips(Description(100), TwoPauses());
  for (int length : {1, 8, 100}) {
    SCOPED_TRACE(length);
    {
      PClip x = clips.p1;
      for (int i = 0; i < length; ++i) x = this->host.Varnello(x, clips.p2, clips.pc, kShortPauses);
      EXPECT_EQ(clips.clip2->references(), 1 + length);
      // Each link swaps clip1 and clip2 between the switch points.
      const std::vector<int> sources = SourcesOf(x, &this->host.env, FrameOrder());
      EXPECT_EQ(sources[10], kClip1);
      EXPECT_EQ(sources[50], kClip2);
      EXPECT_EQ(sources[90], kClip1);
    }
    EXPECT_EQ(clips.clip1->references(), 1);
    EXPECT_EQ(clips.clip2->references(), 1);
    EXPECT_EQ(clips.control->references(), 1);
  }
}

}  // namespace
