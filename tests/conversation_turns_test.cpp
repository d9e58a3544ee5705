// The speaker plan on conversations spoken by espeak-ng, with the default
// rules: two and three people, each with a microphone that also hears the
// others 12 dB lower, with and without a wide camera. The camera of whoever
// talks is on screen, short replies make no cut, the crosstalk goes to the
// wide camera or holds, and no shot is shorter than the shortest but the last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "speakers/speaker_plan.h"
#include "tests/support/conversation_sound.h"
#include "tests/support/test_media.h"

namespace {

using cli::speakers::PlanSpeakers;
using cli::speakers::SpeakerPlan;
using cli::speakers::SpeakerRules;
using testing_support::ConversationSound;

constexpr double kFps = 25;

struct ConversationCase {
  const char* name;
  int speakers;
  bool wide;
  bool multitrack;  // the microphones read from one recorder's file, a channel each
};

std::ostream& operator<<(std::ostream& out, const ConversationCase& c) { return out << c.name; }

int FrameAt(double seconds) { return static_cast<int>(seconds * kFps); }

class ConversationTurns : public testing::TestWithParam<ConversationCase> {};

TEST_P(ConversationTurns, ShowWhoTalks) {
  const ConversationCase& c = GetParam();
  testing_support::MediaFolder folder;
  const ConversationSound conversation = testing_support::WriteConversation(folder.folder, c.speakers, c.multitrack);
  std::vector<std::vector<float>> levels;
  for (int m = 0; m < c.speakers; ++m)
    levels.push_back(c.multitrack
                         ? testing_support::WavFrameLevels(conversation.multitrack, kFps, m)
                         : testing_support::WavFrameLevels(conversation.microphones[static_cast<size_t>(m)], kFps));
  const SpeakerRules rules;
  const SpeakerPlan plan = PlanSpeakers(levels, kFps, rules, c.wide);
  ASSERT_EQ(plan.cameras.size(), levels[0].size());

  const double share = testing_support::TalkerOnScreenShare(conversation, plan.cameras, kFps);
  std::printf("%s: %.0f s, the talking person's camera on screen for %.1f%% of the speech time, in %zu shots\n", c.name,
              conversation.seconds, 100 * share, plan.shots.size());
  EXPECT_GE(share, 0.95);

  // No cut during a short reply, nor just after it; each heard, and held as one.
  ASSERT_FALSE(conversation.replies.empty());
  for (const auto& reply : conversation.replies) {
    bool held = false;
    for (const auto& h : plan.held)
      held = held || (h.speaker == reply.speaker && h.reason == cli::speakers::HeldReason::kShortReply &&
                      h.first_frame <= FrameAt(reply.end) && h.last_frame >= FrameAt(reply.start));
    EXPECT_TRUE(held) << "the reply at " << reply.start << " s";
    for (const auto& shot : plan.shots)
      EXPECT_FALSE(shot.first_frame >= FrameAt(reply.start) && shot.first_frame <= FrameAt(reply.end + 0.5))
          << "a cut at frame " << shot.first_frame << " on the reply at " << reply.start << " s";
  }

  // The crosstalk: on the wide camera from its start and the cut's lag, or
  // the shot on screen held through it.
  const auto& x = conversation.crosstalk;
  ASSERT_GT(x.end, x.start);
  if (c.wide) {
    for (int f = FrameAt(x.start + rules.cut_lag + 0.3); f < FrameAt(x.end); ++f)
      EXPECT_EQ(plan.cameras[static_cast<size_t>(f)], c.speakers) << "frame " << f << " of the crosstalk";
  } else {
    for (const auto& shot : plan.shots)
      EXPECT_FALSE(shot.first_frame > FrameAt(x.start) && shot.first_frame <= FrameAt(x.end))
          << "a cut at frame " << shot.first_frame << " in the crosstalk";
  }

  const int min_shot = static_cast<int>(rules.min_shot * kFps + 0.5);
  for (size_t s = 0; s + 1 < plan.shots.size(); ++s)
    EXPECT_GE(plan.shots[s].last_frame - plan.shots[s].first_frame + 1, min_shot) << "shot " << s;
}

INSTANTIATE_TEST_SUITE_P(Conversations, ConversationTurns,
                         testing::Values(ConversationCase{"two_people", 2, false, false},
                                         ConversationCase{"two_people_and_a_wide_camera", 2, true, false},
                                         ConversationCase{"three_people_on_one_recorder", 3, false, true},
                                         ConversationCase{"three_people_and_a_wide_camera", 3, true, false}),
                         [](const testing::TestParamInfo<ConversationCase>& info) {
                           return std::string(info.param.name);
                         });

// The conversation itself: the same files on every run, its replies and
// crosstalk as said, and each voice 12 dB lower in the other microphone.
TEST(SpokenConversation, IsTheSameOnEveryRunAndAsDescribed) {
  testing_support::MediaFolder first, second;
  const ConversationSound a = testing_support::WriteConversation(first.folder, 2);
  const ConversationSound b = testing_support::WriteConversation(second.folder, 2);
  ASSERT_EQ(a.microphones.size(), 2u);
  for (size_t m = 0; m < 2; ++m)
    EXPECT_TRUE(testing_support::ReadFile(a.microphones[m]) == testing_support::ReadFile(b.microphones[m]));
  EXPECT_GE(a.seconds, 40);
  EXPECT_LE(a.seconds, 90);
  EXPECT_NEAR(a.crosstalk.end - a.crosstalk.start, 3, 1e-6);
  for (const auto& reply : a.replies) EXPECT_LT(reply.end - reply.start, 0.7);
  // The first turn is the first person's alone: the second microphone hears
  // it 12 dB lower, less its 4 dB lower gain.
  const auto levels0 = testing_support::WavFrameLevels(a.microphones[0], kFps);
  const auto levels1 = testing_support::WavFrameLevels(a.microphones[1], kFps);
  double power0 = 0, power1 = 0;
  for (int f = FrameAt(a.turns[0].start); f < FrameAt(a.turns[0].end); ++f) {
    power0 += std::pow(10.0, levels0[static_cast<size_t>(f)] / 10);
    power1 += std::pow(10.0, levels1[static_cast<size_t>(f)] / 10);
  }
  EXPECT_NEAR(10 * std::log10(power1 / power0), -16, 0.5);
}

}  // namespace
