// The whole filter through the host on a control clip that sounds like
// speech: the output alternates between the cameras at every pause.
#include <gtest/gtest.h>

#include "generated/tone_burst_clip.h"
#include "tests/support/test_clips.h"

namespace {

using testing_support::Description;
using testing_support::Host;
using testing_support::SwitchPointsOf;

struct SpeechCase {
  const char* name;
  int sample_type;
};
void PrintTo(const SpeechCase& c, std::ostream* os) { *os << c.name; }

class Speech : public ::testing::TestWithParam<SpeechCase> {};

TEST_P(Speech, SwitchesHalfwayIntoEachPauseLongerThanTwoSeconds) {
  Host host;
  const VideoInfo vi = Description(375);  // 15 s at 25 fps
  VideoInfo control_vi = vi;
  control_vi.sample_type = GetParam().sample_type;
  // Talk 0-4 s, pause 3 s, talk 3 s, pause 1.5 s (too short), talk 1 s,
  // pause 2.5 s, talk to the end.
  PClip control(new generated::ToneBurstClip(
      control_vi, {{4, true}, {3, false}, {3, true}, {1.5, false}, {1, true}, {2.5, false}, {10, true}}));
  PClip filter =
      host.Varnello(new generated::SyntheticClip(vi, 1), new generated::SyntheticClip(vi, 2), control);
  // The last loud frames before the long pauses are 99 and 312; each switch
  // falls (50 + 1) × 5 / 10 = 25 frames later.
  EXPECT_EQ(SwitchPointsOf(filter, &host.env), (std::vector<int>{124, 337}));
}

INSTANTIATE_TEST_SUITE_P(Types, Speech,
                         ::testing::Values(SpeechCase{"int8", SAMPLE_INT8}, SpeechCase{"int16", SAMPLE_INT16},
                                           SpeechCase{"int32", SAMPLE_INT32}, SpeechCase{"float", SAMPLE_FLOAT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
