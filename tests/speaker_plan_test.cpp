// Who talks and the camera shown, from microphones' levels written by hand
// at 10 frames a second (a frame is 0.1 s): each person's microphone above
// its own floor, another's voice heard across the room told from a second
// voice, short replies, the cut's lag, crosstalk, silence, the shortest shot
// and the first speaker.
#include "speakers/speaker_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cli::speakers::kNoSoundDb;
using cli::speakers::PlanSpeakers;
using cli::speakers::SpeakerPlan;
using cli::speakers::SpeakerRules;

// At this rate the rules' seconds become whole frames that can be counted in the runs: a cut lag
// of 0.3 s is 3 frames, a shortest shot of 1 s is 10 and a crosstalk rule of 1.5 s is 15. Another
// rate would move the frame numbers the table expects.
constexpr double kFps = 10;

// Runs of characters: "5*. 20*X b" is 5 '.', 20 'X' and one 'b'.
std::string Expand(const std::string& runs) {
  // The index i stands at the start of a run or on a space before one. "5*. h" is read as a run of
  // 5 '.' and then a single 'h', giving ".....h".
  std::string text;
  size_t i = 0;
  while (i < runs.size()) {
    if (runs[i] == ' ') {
      ++i;
      continue;
    }
    size_t count = 1;
    const size_t star = runs.find('*', i);
    const size_t space = runs.find(' ', i);
    // The star must come before the next space, or it belongs to a later run: in "h 12*m" the
    // first star lies past the space, so 'h' counts once. In the last run `space` is npos, larger
    // than the position of a star, so the comparison still holds.
    if (star != std::string::npos && star < space) {
      count = std::stoul(runs.substr(i, star - i));
      i = star + 1;
    }
    // A run gives one character, and what follows it up to the space is passed over. "XX" would
    // give a single 'X', so two of them are written "2*X".
    text.append(count, runs[i]);
    i = space == std::string::npos ? runs.size() : space;
  }
  return text;
}

// A microphone's levels from its characters: '.' the room's noise (-60
// dBFS, a little uneven), 'X' its person's speech (-20), 'x' quieter speech
// (-26), 'b' and 'c' another's speech and quieter speech heard 12 dB under
// (-32, -38), 'q' a quiet person's speech (-28) and 'd' it heard 12 dB
// under (-40), 'h' 'm' 'l' a voice
// at 12, 8 and 4 dB above the noise, '_' no sound (its file does not reach
// there); every level but '_' moved by `gain_db`.
std::vector<float> Levels(const std::string& runs, double gain_db) {
  std::vector<float> levels;
  for (const char c : Expand(runs)) {
    double db = 0;
    switch (c) {
      // The size before the push is the frame's index, so the noise goes -60, -59.5, -59 and round
      // again. A floor measured from it lies between -60 and -59, which the 1 dB tolerance of the
      // floor test below leaves room for.
      case '.': db = -60 + 0.5 * static_cast<double>(levels.size() % 3); break;
      case 'X': db = -20; break;
      case 'x': db = -26; break;
      case 'b': db = -32; break;
      case 'c': db = -38; break;
      case 'q': db = -28; break;
      case 'd': db = -40; break;
      case 'h': db = -48; break;
      case 'm': db = -52; break;
      case 'l': db = -56; break;
      // Pushed here, skipping the shared push below, because this value marks the absence of sound
      // and is not a level: with a gain added it would no longer equal kNoSoundDb.
      case '_': levels.push_back(kNoSoundDb); continue;
      // A mistyped character stops the test and is named, where dropping it would shorten the lane
      // and shift the frames after it.
      default: throw std::invalid_argument(std::string("no level is written '") + c + "'");
    }
    levels.push_back(static_cast<float>(db + gain_db));
  }
  return levels;
}

// One digit a frame, so the result compares directly with an expanded run such as "33*0 27*1".
// This holds for cameras 0 to 9: a 10 would come out as ':', the character after '9'.
std::string Cameras(const std::vector<int>& cameras) {
  std::string text;
  for (const int c : cameras) text += static_cast<char>('0' + c);
  return text;
}

// Uses the same two characters as the cases' runs, so that a failure prints both lanes and the
// frame where they differ can be counted.
std::string Talking(const std::vector<bool>& talking) {
  std::string text;
  for (const bool t : talking) text += t ? 'T' : '.';
  return text;
}

// "FIRST:CAMERA:reason" for each shot.
std::string Shots(const SpeakerPlan& plan) {
  // A shot's last frame is left out of this text. The table's test checks it separately, by
  // requiring that the shots join up.
  std::string text;
  for (const auto& s : plan.shots)
    text += (text.empty() ? "" : " ") + std::to_string(s.first_frame) + ":" + std::to_string(s.camera) + ":" +
            cli::speakers::ReasonName(s.reason);
  return text;
}

// "FIRST-LAST:SPEAKER:reason" for each held turn.
std::string Held(const SpeakerPlan& plan) {
  // Both ends are inclusive: "15-34:1:crosstalk" is a turn of 20 frames by the person at
  // microphone 1.
  std::string text;
  for (const auto& h : plan.held)
    text += (text.empty() ? "" : " ") + std::to_string(h.first_frame) + "-" + std::to_string(h.last_frame) + ":" +
            std::to_string(h.speaker) + ":" + cli::speakers::ReasonName(h.reason);
  return text;
}

// The cases fill this in by position, so a field added or moved here has to be matched in the
// table. A person's microphone and camera share a number counted from 0, and the wide camera takes
// the next one: 2 where there are two microphones.
struct PlanCase {
  const char* name;
  std::vector<const char*> mics;  // each microphone's levels, as runs
  // Where given, it needs an entry for each microphone, as it is indexed without a check. With {0,
  // -14} the second person's speech is -34 dBFS in their own microphone and -32 in the first one,
  // yet the second person is expected to be talking: raw levels alone would pick the wrong one.
  std::vector<double> gains_db;   // each microphone's gain; empty: 0 for all
  bool wide;
  SpeakerRules rules;
  // Has to expand to exactly as many digits as the plan has frames, since the whole strings are
  // compared: "33*0 27*1" fits microphones of 60 frames.
  const char* cameras;  // runs of camera numbers
  const char* shots;
  // Turns that brought no cut to their speaker, each with its reason. In the 2 s shortest-shot
  // case the shot begun at 31 may not end before 51, but the other person talks only from 42 to
  // 49, so that turn is listed here as min-shot.
  const char* held;
  std::vector<const char*> talking;  // runs of 'T' and '.' for each microphone; empty: not checked
};

// GoogleTest prints a failing case's parameter through this operator. Without it the struct would
// be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.name; }

// Rules not named here keep the defaults of SpeakerRules. The hysteresis cases show the last
// argument at work: after an 'h', 12 dB above the noise, the 'm' frames at 8 dB still count as
// talking with 4, which makes 13 frames, while with 0 the voice ends after the 'h' alone.
SpeakerRules Rules(double min_shot = 1, double wide_silence = 5, double hysteresis_db = 4) {
  SpeakerRules rules;
  rules.min_shot = min_shot;
  rules.wide_silence = wide_silence;
  rules.hysteresis_db = hysteresis_db;
  return rules;
}

class SpeakerPlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(SpeakerPlanTable, ShowsWhoTalks) {
  const PlanCase& c = GetParam();
  std::vector<std::vector<float>> levels;
  // The gain is added to the levels before planning, so a case with gains tests that the plan
  // follows each microphone's own floor and speech rather than absolute levels.
  for (size_t m = 0; m < c.mics.size(); ++m)
    levels.push_back(Levels(c.mics[m], c.gains_db.empty() ? 0 : c.gains_db[m]));
  const SpeakerPlan plan = PlanSpeakers(levels, kFps, c.rules, c.wide);
  EXPECT_EQ(Cameras(plan.cameras), Expand(c.cameras));
  EXPECT_EQ(Shots(plan), c.shots);
  EXPECT_EQ(Held(plan), c.held);
  // Stops the test on a mismatch, because the loop below indexes plan.talking by microphone. A
  // case with an empty talking list skips that loop but still has this count checked.
  ASSERT_EQ(plan.talking.size(), c.mics.size());
  for (size_t m = 0; m < c.talking.size(); ++m)
    EXPECT_EQ(Talking(plan.talking[m]), Expand(c.talking[m])) << "microphone " << m;
  // Holds the frame where the next shot must begin. For shots 0 to 32 and 33 to 59 it goes 0, 33,
  // 60: a gap or an overlap fails inside the loop, and a plan that stops short or runs over fails
  // at the final comparison with the frame count.
  size_t last = 0;
  for (const auto& s : plan.shots) {
    EXPECT_EQ(static_cast<size_t>(s.first_frame), last);
    last = static_cast<size_t>(s.last_frame) + 1;
  }
  EXPECT_EQ(last, plan.cameras.size());
}

// Frame numbers follow from the rules. Speech starting at 30 gets its cut at 33, after the 3-frame
// lag; 20 frames of crosstalk from 15 reach the rule's 15, so the wide camera comes at 18. With
// only 10 frames of crosstalk the shot holds, and the newcomer gets the cut at 25, where the first
// person stops. Silence from 15 under a 2 s rule goes wide at 35. A 5-frame reply is under the 7
// frames of the short-reply rule. The opening shot takes no lag: its camera is on from frame 0,
// even before its speaker starts.
INSTANTIATE_TEST_SUITE_P(
    Rules, SpeakerPlanTable,
    testing::Values(PlanCase{"a_new_speaker_gets_the_cut_its_lag_after_starting",
                             {"5*. 20*X 5*. 20*b 10*.", "5*. 20*b 5*. 20*X 10*."},
                             {},
                             false,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*."}},
                    PlanCase{"another_voice_heard_12_db_under_is_not_talking",
                             {"5*. 30*X 25*.", "5*. 30*b 25*."},
                             {},
                             false,
                             Rules(),
                             "60*0",
                             "0:0:first speaker",
                             "",
                             {"5*. 30*T 25*.", "60*."}},
                    PlanCase{"a_loud_voice_heard_in_a_quiet_persons_microphone_is_not_talking",
                             {"5*. 20*X 5*. 20*d 10*.", "5*. 20*b 5*. 20*q 10*."},
                             {},
                             false,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*."}},
                    PlanCase{"a_second_voice_as_loud_talks_over_and_without_a_wide_camera_is_held",
                             {"5*. 30*X 25*.", "5*. 10*b 20*X 25*."},
                             {},
                             false,
                             Rules(),
                             "60*0",
                             "0:0:first speaker",
                             "15-34:1:crosstalk",
                             {"5*. 30*T 25*.", "15*. 20*T 25*."}},
                    PlanCase{"crosstalk_goes_to_the_wide_camera_its_lag_after_it_starts",
                             {"5*. 30*X 25*.", "5*. 10*b 20*X 25*."},
                             {},
                             true,
                             Rules(),
                             "18*0 42*2",
                             "0:0:first speaker 18:2:crosstalk",
                             "15-34:1:crosstalk",
                             {}},
                    PlanCase{"crosstalk_shorter_than_its_rule_holds_and_the_newcomer_gets_the_cut_after",
                             {"5*. 20*X 35*b", "5*. 10*b 45*X"},
                             {},
                             true,
                             Rules(),
                             "25*0 35*1",
                             "0:0:first speaker 25:1:speaks",
                             "",
                             {}},
                    PlanCase{"a_short_reply_during_a_turn_makes_no_cut",
                             {"5*. 40*X 15*.", "5*. 15*b 5*X 20*b 15*."},
                             {},
                             false,
                             Rules(),
                             "60*0",
                             "0:0:first speaker",
                             "20-24:1:short reply",
                             {"5*. 40*T 15*.", "20*. 5*T 35*."}},
                    PlanCase{"a_short_reply_in_a_pause_makes_no_cut",
                             {"5*. 20*X 5*. 5*b 5*. 15*X 5*.", "5*. 20*b 5*. 5*X 5*. 15*b 5*."},
                             {},
                             false,
                             Rules(),
                             "60*0",
                             "0:0:first speaker",
                             "30-34:1:short reply",
                             {}},
                    PlanCase{"a_cut_waits_for_the_shortest_shot_while_its_speaker_still_talks",
                             {"5*. 20*X 3*. 9*b 20*X 3*.", "5*. 20*b 3*. 9*X 20*b 3*."},
                             {},
                             false,
                             Rules(1),
                             "31*0 10*1 19*0",
                             "0:0:first speaker 31:1:speaks 41:0:speaks",
                             "",
                             {}},
                    PlanCase{"a_cut_the_shortest_shot_would_come_too_late_for_is_held",
                             {"5*. 20*X 3*. 12*b 2*. 8*X 3*. 20*b", "5*. 20*b 3*. 12*X 2*. 8*b 3*. 20*X"},
                             {},
                             false,
                             Rules(2),
                             "31*0 42*1",
                             "0:0:first speaker 31:1:speaks",
                             "42-49:0:min-shot",
                             {}},
                    PlanCase{"silence_holds_the_shot_without_a_wide_camera",
                             {"5*. 10*X 40*. 10*b 5*.", "5*. 10*b 40*. 10*X 5*."},
                             {},
                             false,
                             Rules(1, 2),
                             "58*0 12*1",
                             "0:0:first speaker 58:1:speaks",
                             "",
                             {}},
                    PlanCase{"long_silence_goes_to_the_wide_camera",
                             {"5*. 10*X 40*. 10*b 5*.", "5*. 10*b 40*. 10*X 5*."},
                             {},
                             true,
                             Rules(1, 2),
                             "35*0 23*2 12*1",
                             "0:0:first speaker 35:2:silence 58:1:speaks",
                             "",
                             {}},
                    PlanCase{"silence_holds_with_a_wide_camera_where_its_rule_is_0",
                             {"5*. 10*X 40*. 10*b 5*.", "5*. 10*b 40*. 10*X 5*."},
                             {},
                             true,
                             Rules(1, 0),
                             "58*0 12*1",
                             "0:0:first speaker 58:1:speaks",
                             "",
                             {}},
                    PlanCase{"the_first_speaker_from_the_start",
                             {"25*. 20*b 5*. 20*X", "25*. 20*X 5*. 20*b"},
                             {},
                             false,
                             Rules(),
                             "53*1 17*0",
                             "0:1:first speaker 53:0:speaks",
                             "",
                             {}},
                    PlanCase{"a_long_silence_before_the_first_speaker_is_the_wide_cameras",
                             {"25*. 20*b 5*. 20*X", "25*. 20*X 5*. 20*b"},
                             {},
                             true,
                             Rules(1, 2),
                             "28*2 25*1 17*0",
                             "0:2:silence 28:1:speaks 53:0:speaks",
                             "",
                             {}},
                    PlanCase{"a_voice_stays_heard_until_it_falls_under_the_hysteresis",
                             {"5*. h 12*m l 41*.", "60*."},
                             {},
                             false,
                             Rules(),
                             "60*0",
                             "0:0:first speaker",
                             "",
                             {"5*. 13*T 42*.", "60*."}},
                    PlanCase{"without_hysteresis_a_voice_ends_where_it_falls_under_its_level",
                             {"5*. h 12*m l 41*.", "60*."},
                             {},
                             false,
                             Rules(1, 5, 0),
                             "60*0",
                             "0:0:first speaker",
                             "",
                             {"5*. T 54*.", "60*."}},
                    PlanCase{"a_microphone_hearing_only_the_room_never_talks",
                             {"5*. 20*X 5*. 20*b 10*.", "5*. 20*b 5*. 20*X 10*.", "60*."},
                             {},
                             true,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*.", "60*."}},
                    PlanCase{"a_microphone_without_sound_never_talks",
                             {"5*. 20*X 5*. 20*b 10*.", "5*. 20*b 5*. 20*X 10*.", "60*_"},
                             {},
                             false,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*.", "60*."}},
                    PlanCase{"a_microphone_whose_file_starts_late",
                             {"5*. 20*X 5*. 20*b 10*.", "25*_ 5*. 20*X 10*."},
                             {},
                             false,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*."}},
                    PlanCase{"a_microphone_set_lower_is_measured_against_its_own_speech",
                             {"5*. 20*X 5*. 20*b 10*.", "5*. 20*b 5*. 20*X 10*."},
                             {0, -14},
                             false,
                             Rules(),
                             "33*0 27*1",
                             "0:0:first speaker 33:1:speaks",
                             "",
                             {"5*. 20*T 35*.", "30*. 20*T 10*."}},
                    PlanCase{"each_microphone_louder_or_quieter_by_its_gain",
                             {"5*. 20*X 5*. 20*b 5*. 20*x 5*.", "5*. 20*b 5*. 20*X 5*. 20*c 5*.",
                              "5*. 20*b 5*. 20*b 5*. 20*c 5*."},
                             {3, -3, 0},
                             false,
                             Rules(),
                             "33*0 25*1 22*0",
                             "0:0:first speaker 33:1:speaks 58:0:speaks",
                             "",
                             {}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(SpeakerPlan, NoMicrophoneNoFrameOrOneFrameMakeAPlan) {
  const SpeakerRules rules;
  EXPECT_TRUE(PlanSpeakers({}, 25, rules, false).cameras.empty());
  // Two microphones without a frame still get an entry each in the floors, so a caller may index
  // those by microphone even when there are no cameras or shots.
  const SpeakerPlan empty = PlanSpeakers({{}, {}}, 25, rules, true);
  EXPECT_TRUE(empty.cameras.empty());
  EXPECT_TRUE(empty.shots.empty());
  EXPECT_EQ(empty.floor_db.size(), 2u);
  // The smallest plan that has a shot: it begins and ends on frame 0, because last_frame is
  // inclusive.
  const SpeakerPlan one = PlanSpeakers({{-30}, {-40}}, 25, rules, false);
  EXPECT_EQ(one.cameras, std::vector<int>({0}));
  ASSERT_EQ(one.shots.size(), 1u);
  EXPECT_EQ(one.shots[0].last_frame, 0);
  // The plan is as long as the longest microphone, and the shorter one's talking lane is filled up
  // to that length. Here 3 levels against 1 give 3 frames in both, so a lane can be read at any
  // frame of the plan.
  const SpeakerPlan uneven = PlanSpeakers({{-30, -30, -30}, {-40}}, 25, rules, true);
  EXPECT_EQ(uneven.cameras.size(), 3u);
  EXPECT_EQ(uneven.talking[1].size(), 3u);
}

TEST(SpeakerPlan, ARateOfZeroIsRefused) {
  // One real level is passed, so it is the rate that is refused and not an empty input. The rules
  // are in seconds and need a rate above zero to become frames.
  EXPECT_THROW(PlanSpeakers({{-30}}, 0, SpeakerRules(), false), std::invalid_argument);
}

TEST(SpeakerPlan, FloorsAndSpeechLevelsAreEachMicrophonesOwn) {
  // The second microphone is set 8 dB lower, which should carry both of its measures down by 8:
  // the floor from about -60 to -68 and the speech from -20 to -28.
  const SpeakerPlan plan = PlanSpeakers({Levels("5*. 20*X 5*. 20*b 10*.", 0), Levels("5*. 20*b 5*. 20*X 10*.", -8)},
                                        kFps, SpeakerRules(), false);
  ASSERT_EQ(plan.floor_db.size(), 2u);
  EXPECT_NEAR(plan.floor_db[0], -60, 1);
  EXPECT_NEAR(plan.floor_db[1], -68, 1);
  // The tolerance is tight because an 'X' frame has one fixed level. Speech must be measured from
  // the person's own voice: averaging in the 20 frames of the other's voice at -32 would give
  // about -26 and fail.
  EXPECT_NEAR(plan.speech_db[0], -20, 0.01);
  EXPECT_NEAR(plan.speech_db[1], -28, 0.01);
}

TEST(SpeakerPlan, ReasonsHaveNames) {
  // Compares the characters, not the pointers. ReasonName takes both kinds of reason, and the
  // expected shots and held turns in the table are spelled with its names, so renaming one means
  // changing those strings too.
  EXPECT_STREQ(cli::speakers::ReasonName(cli::speakers::ShotReason::kFirstSpeaker), "first speaker");
  EXPECT_STREQ(cli::speakers::ReasonName(cli::speakers::HeldReason::kMinShot), "min-shot");
}

}  // namespace
