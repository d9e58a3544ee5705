// A conversation's report of a small plan made by hand: its text to the
// character, its JSON read back, and the two-camera report it gives the
// editors' exports.
#include "speakers/speaker_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using cli::speakers::HeldReason;
using cli::speakers::ShotReason;
using cli::speakers::SpeakerReport;
using cli::speakers::SpeakerShot;

// Frames [first, last] set in a lane of `frames`.
void Mark(std::vector<bool>& lane, int first, int last) {
  // Both ends are inclusive, so 50 and 54 set 5 frames. The lane must already be longer than
  // `last`, as the index is not checked.
  for (int n = first; n <= last; ++n) lane[static_cast<size_t>(n)] = true;
}

// Two people and a wide camera over 100 frames at 25 fps: the host talks,
// the guest answers, both at once for a second (the wide camera), the host
// again; the host's "mm-hm" while the guest talks makes no cut.
SpeakerReport TwoPeopleAndWide() {
  // The frame rate is left at its default, 25/1, on which the expected times rest. Tests that need
  // another plan change their own copy of the result.
  SpeakerReport r;
  r.cameras = {"/shoot/host.mp4", "/shoot/guest.mp4", "/shoot/wide.mp4"};
  r.wide = true;
  r.microphones = {"host.wav", "recorder.wav:2"};
  r.rules.voice_db = 12;
  r.rules.min_shot = 0.5;
  r.placements = {"guest.mp4: placed by its timecode, 3.203 s after host.mp4"};
  // The fields are first frame, last frame, camera, speaker and reason. The crosstalk shot has
  // speaker -1, as it belongs to no one person, and the reports turn that into "-" or null.
  const SpeakerShot shots[] = {{0, 39, 0, 0, ShotReason::kFirstSpeaker},
                               {40, 64, 1, 1, ShotReason::kSpeaks},
                               {65, 89, 2, -1, ShotReason::kCrosstalk},
                               {90, 99, 0, 0, ShotReason::kSpeaks}};
  // The camera of each frame is filled in from the shots, so the two cannot disagree: 40 + 25 + 25
  // + 10 frames make 100. This needs the shots in order and without gaps.
  for (const SpeakerShot& shot : shots) {
    r.plan.shots.push_back(shot);
    r.plan.cameras.insert(r.plan.cameras.end(), static_cast<size_t>(shot.last_frame - shot.first_frame + 1),
                          shot.camera);
  }
  r.plan.talking.assign(2, std::vector<bool>(100, false));
  // The host stops at 37 while the shot runs to 39, so the talking share has to come from this
  // lane and not from shot lengths: 38 + 5 + 35 is 78 frames.
  Mark(r.plan.talking[0], 0, 37);
  Mark(r.plan.talking[0], 50, 54);
  Mark(r.plan.talking[0], 65, 99);                        // 78 frames
  Mark(r.plan.talking[1], 40, 89);                        // 50
  r.plan.floor_db = {-62.04, cli::speakers::kNoSoundDb};  // the recorder's track is digital silence between words
  r.plan.speech_db = {-20.5, -24.3};
  r.plan.held = {{50, 54, 0, HeldReason::kShortReply}};
  return r;
}

TEST(SpeakerReport, TextNamesTheRulesTheMicrophonesEveryShotAndTheHeldTurns) {
  // The last frame is printed inclusive but the end time is that of the frame after it: the shot 0
  // to 39 ends at 40 / 25 = 1.6 s, where the next begins. The floor of -62.04 is rounded to one
  // decimal, and cuts are one fewer than shots because the first shot is not a cut.
  EXPECT_EQ(cli::speakers::FormatSpeakerText(TwoPeopleAndWide()),
            "settings: voice 12, hysteresis 4, bleed 6, short-reply 0.7, cut-lag 0.3, crosstalk 1.5, "
            "wide-silence 5, min-shot 0.5\n"
            "guest.mp4: placed by its timecode, 3.203 s after host.mp4\n"
            "microphone host.wav: floor -62.0 dBFS, speech -20.5 dBFS, talks 78.0% of the time\n"
            "microphone recorder.wav:2: floor no sound, speech -24.3 dBFS, talks 50.0% of the time\n"
            "first    last     start        end           frames  camera           speaker         why\n"
            "0        39       00:00:00.000 00:00:01.600      40  host.mp4         host.wav        first speaker\n"
            "40       64       00:00:01.600 00:00:02.600      25  guest.mp4        recorder.wav:2  speaks\n"
            "65       89       00:00:02.600 00:00:03.600      25  wide.mp4 (wide)  -               crosstalk\n"
            "90       99       00:00:03.600 00:00:04.000      10  host.mp4         host.wav        speaks\n"
            "held 00:00:02.000-00:00:02.200 (5 frames): host.wav, short reply\n"
            "4 shots, 3 cuts, 1 held turn\n");
}

TEST(SpeakerReport, TextEscapesControlCharactersInNames) {
  SpeakerReport r = TwoPeopleAndWide();
  // Escape followed by "[2J" clears a terminal's screen, and the newline in the next name would
  // split a report line in two. Both must come out as visible characters, a backslash and what
  // follows it.
  r.cameras[1] = "/shoot/gu\x1b[2Jest.mp4";
  r.microphones[0] = "host\n.wav";
  const std::string text = cli::speakers::FormatSpeakerText(r);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("gu\\x1b[2Jest.mp4"), std::string::npos);
  EXPECT_NE(text.find("microphone host\\n.wav: floor"), std::string::npos);
}

TEST(SpeakerReport, JsonHoldsTheSameFieldsByPlainNames) {
  // Text that is not valid JSON makes parse throw, which fails the test before any field is looked
  // at.
  const nlohmann::json j = nlohmann::json::parse(cli::speakers::FormatSpeakerJson(TwoPeopleAndWide()));
  EXPECT_EQ(j["fps"], nlohmann::json::array({25, 1}));
  EXPECT_EQ(j["frames"], 100);
  EXPECT_EQ(j["settings"], cli::speakers::DescribeRules(TwoPeopleAndWide().rules));
  EXPECT_EQ(j["rules"]["voice_db"], 12);
  EXPECT_EQ(j["rules"]["min_shot"], 0.5);
  EXPECT_EQ(j["rules"]["short_reply"], 0.7);
  EXPECT_EQ(j["rules"]["wide_silence"], 5);
  ASSERT_EQ(j["cameras"].size(), 3u);
  EXPECT_EQ(j["cameras"][2]["path"], "/shoot/wide.mp4");
  EXPECT_EQ(j["cameras"][2]["wide"], true);
  EXPECT_EQ(j["cameras"][0]["wide"], false);
  ASSERT_EQ(j["microphones"].size(), 2u);
  EXPECT_EQ(j["microphones"][0]["name"], "host.wav");
  EXPECT_EQ(j["microphones"][0]["floor_dbfs"], -62.0);
  EXPECT_EQ(j["microphones"][0]["talking_frames"], 78);
  EXPECT_EQ(j["microphones"][0]["talking_share"], 0.78);
  // A floor without sound is written as null, so that a reader does not take the kNoSoundDb mark
  // for a measured level.
  EXPECT_TRUE(j["microphones"][1]["floor_dbfs"].is_null());
  EXPECT_EQ(j["microphones"][1]["speech_dbfs"], -24.3);
  EXPECT_EQ(j["placements"], nlohmann::json::array({"guest.mp4: placed by its timecode, 3.203 s after host.mp4"}));
  // The first frames of the shots after the opening one; frame 0 is not a switch.
  EXPECT_EQ(j["switch_points"], nlohmann::json::array({40, 65, 90}));

  const struct {
    int first, last, camera;
    const char* start;
    const char* end;
    double duration;
    const char* speaker;  // nullptr: null
    const char* reason;
    bool wide;
  } segments[] = {{0, 39, 0, "00:00:00.000", "00:00:01.600", 1.6, "host.wav", "first speaker", false},
                  {40, 64, 1, "00:00:01.600", "00:00:02.600", 1.0, "recorder.wav:2", "speaks", false},
                  {65, 89, 2, "00:00:02.600", "00:00:03.600", 1.0, nullptr, "crosstalk", true},
                  {90, 99, 0, "00:00:03.600", "00:00:04.000", 0.4, "host.wav", "speaks", false}};
  // The count has to be right before the loop goes on: j is const, and reading a const JSON array
  // past its end is undefined.
  ASSERT_EQ(j["segments"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& s = j["segments"][i];
    EXPECT_EQ(s["first_frame"], segments[i].first);
    EXPECT_EQ(s["last_frame"], segments[i].last);
    EXPECT_EQ(s["frames"], segments[i].last - segments[i].first + 1);
    EXPECT_EQ(s["camera"], segments[i].camera);
    EXPECT_EQ(s["path"], j["cameras"][segments[i].camera]["path"]);
    EXPECT_EQ(s["start"], segments[i].start);
    EXPECT_EQ(s["end"], segments[i].end);
    EXPECT_DOUBLE_EQ(s["duration"].get<double>(), segments[i].duration);
    // A null pointer in the table stands for JSON null and takes its own branch, as it cannot be
    // compared as a string.
    if (segments[i].speaker)
      EXPECT_EQ(s["speaker"], segments[i].speaker);
    else
      EXPECT_TRUE(s["speaker"].is_null());
    EXPECT_EQ(s["reason"], segments[i].reason);
    EXPECT_EQ(s["wide"], segments[i].wide);
  }
  ASSERT_EQ(j["held"].size(), 1u);
  EXPECT_EQ(j["held"][0]["first_frame"], 50);
  EXPECT_EQ(j["held"][0]["last_frame"], 54);
  EXPECT_EQ(j["held"][0]["start"], "00:00:02.000");
  EXPECT_EQ(j["held"][0]["speaker"], "host.wav");
  EXPECT_EQ(j["held"][0]["reason"], "short reply");
}

TEST(SpeakerReport, JsonOfAnEmptyPlanIsStillJson) {
  SpeakerReport r;
  // The rate is kept as two whole numbers, so 30000/1001 reads back exactly, where a decimal such
  // as 29.97 would be rounded.
  r.fps_numerator = 30000;
  r.fps_denominator = 1001;
  const nlohmann::json j = nlohmann::json::parse(cli::speakers::FormatSpeakerJson(r));
  EXPECT_EQ(j["frames"], 0);
  EXPECT_EQ(j["fps"], nlohmann::json::array({30000, 1001}));
  EXPECT_TRUE(j["segments"].empty());
  EXPECT_TRUE(j["held"].empty());
  EXPECT_TRUE(j["microphones"].empty());
}

TEST(SpeakerReport, TheEditorsReportNumbersTheCamerasFromOne) {
  const struct {
    const char* name;
    std::vector<int> cameras;
    std::vector<int> switch_points;
    std::vector<std::vector<int>> segments;  // first, last, source
  } cases[] = {
      {"host first", {0, 0, 1, 1, 2, 0}, {2, 4, 5}, {{0, 1, 1}, {2, 3, 2}, {4, 4, 3}, {5, 5, 1}}},
      // A first shot of the guest's camera is no cut.
      {"guest first", {1, 1, 1, 0}, {3}, {{0, 2, 2}, {3, 3, 1}}},
      {"one shot", {2, 2}, {}, {{0, 1, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpeakerReport r = TwoPeopleAndWide();
    // Only the camera of each frame is replaced, while plan.shots still describes the 100-frame
    // plan. The expected segments therefore hold only if the report is built from plan.cameras: 0
    // 0 1 1 2 0 gives runs starting at 0, 2, 4 and 5, and the last three are the switch points.
    r.plan.cameras = c.cameras;
    r.fps_numerator = 50;
    const cli::exports::SwitchReport report = cli::speakers::SwitchReportOf(r);
    EXPECT_EQ(report.switch_points, c.switch_points);
    ASSERT_EQ(report.segments.size(), c.segments.size());
    for (size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(report.segments[i].first_frame, c.segments[i][0]);
      EXPECT_EQ(report.segments[i].last_frame, c.segments[i][1]);
      // The source is the camera's number plus one, so the wide camera, 2 in the plan, is 3 here.
      EXPECT_EQ(report.segments[i].source, c.segments[i][2]);
    }
    EXPECT_EQ(report.fps_numerator, 50u);
    // The two clips are the first two cameras in the list, whichever the frames show: they stay
    // the same in the case that shows the wide camera alone.
    EXPECT_EQ(report.clip1, "/shoot/host.mp4");
    EXPECT_EQ(report.clip2, "/shoot/guest.mp4");
    EXPECT_EQ(report.settings, cli::speakers::DescribeRules(r.rules));
  }
}

}  // namespace
