// A conversation from its files to its output, through the command with its
// defaults: spoken conversations of two and three people, each person's
// camera painted with its name and frame numbers, the microphones as files,
// as one recorder's tracks, as a camera's own sound, or beside a camera
// started late: stamped with the time of day, or lined up by the room's sound
// (--sync). The report's plan is scored against who really talked; the smart
// render and the re-encode are read back frame by frame against that plan,
// their sound the microphones' mix; and every input's place is said once, in
// the conversation's own words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "probe/file_timecode.h"
#include "probe/timecode_clock.h"
#include "tests/support/broadcast_wave.h"
#include "tests/support/conversation_cameras.h"
#include "tests/support/conversation_sound.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CameraFrame;
using testing_support::CameraFramesCheck;
using testing_support::CommandResult;
using testing_support::ConversationSound;

constexpr double kFps = 30000.0 / 1001;
constexpr double kPsnrFloor = 30;   // x264 at crf 18 keeps these pictures far above it
constexpr double kMinShot = 1;      // the default --min-shot
constexpr double kCutLag = 0.3;     // the default --cut-lag
constexpr int kLateFrames = 45;     // the late camera's start, 1.5 s in
const char* const kTimecode = "10:00:00;00";

enum class Microphones {
  kFiles,            // a WAV file each: --speaker cam.mp4=mic.wav
  kMultitrack,       // one recorder's file, a channel each: --speaker cam.mp4=recorder.wav:N
  kFirstCamerasOwn,  // the first person's in their camera's own sound: --speaker cam.mp4
  kTimeReferences,   // WAV files stamped with the time of day, beside timecoded cameras
  kSync,             // WAV files and cameras without stamps, each camera with the room's sound: --sync
};

struct RenderCase {
  const char* name;
  int speakers;
  bool wide;
  Microphones microphones;
  int late_frames;  // the second person's camera started this many frames late
  bool pad = false;  // --pad: black before the late camera starts, the microphones' sound all through
};

std::ostream& operator<<(std::ostream& out, const RenderCase& c) { return out << c.name; }

int FrameAt(double seconds) { return static_cast<int>(seconds * kFps); }

// Each conversation spoken once per run.
const ConversationSound& Conversation(int speakers) {
  static testing_support::MediaFolder* folder = new testing_support::MediaFolder();
  static std::map<int, ConversationSound> made;
  auto found = made.find(speakers);
  if (found == made.end()) {
    const std::string place = folder->Path(std::to_string(speakers));
    std::filesystem::create_directories(place);
    found = made.emplace(speakers, testing_support::WriteConversation(place, speakers, speakers == 3)).first;
  }
  return found->second;
}

// The room as a camera's own microphone hears it: every person's microphone
// mixed, written once per run beside them.
std::string RoomSound(int speakers) {
  const ConversationSound& conversation = Conversation(speakers);
  const std::string room = std::filesystem::path(conversation.microphones[0]).parent_path().string() + "/room.wav";
  if (std::filesystem::exists(room)) return room;
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
  for (const std::string& microphone : conversation.microphones) args.insert(args.end(), {"-i", microphone});
  args.insert(args.end(), {"-filter_complex", "amix=inputs=" + std::to_string(speakers), "-ar", "48000", "-ac", "1",
                           "-c:a", "pcm_s16le", room});
  const CommandResult mixed = testing_support::RunProgram("ffmpeg", args);
  if (mixed.exit_code != 0) throw std::runtime_error("ffmpeg: " + mixed.err);
  return room;
}

// What a case runs on: the cameras' files, the --speaker and --wide options, each camera's start.
struct CaseInputs {
  std::vector<std::string> cameras;
  std::vector<std::string> options;
  std::vector<int> starts;
  int frames = 0;  // the first camera's
};

CaseInputs InputsFor(const RenderCase& c, const testing_support::MediaFolder& folder) {
  const ConversationSound& conversation = Conversation(c.speakers);
  testing_support::ConversationCameraOptions options;
  options.frames = static_cast<int>(std::floor(conversation.seconds * kFps));
  const char* const names[] = {"host.mp4", "guest.mp4", "third.mp4"};
  for (int s = 0; s < c.speakers; ++s) {
    testing_support::ConversationCamera camera;
    camera.name = names[s];
    if (s == 1) camera.start_frame = c.late_frames;
    if (s == 0 && c.microphones == Microphones::kFirstCamerasOwn) camera.sound = conversation.microphones[0];
    if (c.microphones == Microphones::kSync) camera.sound = RoomSound(c.speakers);
    options.cameras.push_back(camera);
  }
  if (c.wide) options.cameras.push_back({"wide.mp4", 0, 0, "", "aac"});
  if (c.microphones == Microphones::kTimeReferences) options.timecode = kTimecode;

  CaseInputs inputs;
  inputs.cameras = testing_support::CachedConversationCameras(options);
  inputs.frames = options.frames;
  for (const testing_support::ConversationCamera& camera : options.cameras) inputs.starts.push_back(camera.start_frame);

  // Each microphone starts with the conversation: stamped, at the first camera's time of day.
  uint64_t reference = 0;
  if (c.microphones == Microphones::kTimeReferences) {
    const cli::probe::ContainerStamps stamps = cli::probe::ReadContainerStamps(inputs.cameras[0]);
    if (!stamps.timecode) throw std::runtime_error("the first camera has no timecode");
    reference = static_cast<uint64_t>(
        std::llround(cli::probe::SecondsOfDay(*stamps.timecode, cli::probe::Fraction{30000, 1001}) * 48000));
  }
  for (int s = 0; s < c.speakers; ++s) {
    const std::string& camera = inputs.cameras[static_cast<size_t>(s)];
    std::string speaker = camera;
    switch (c.microphones) {
      case Microphones::kMultitrack:
        speaker += "=" + conversation.multitrack + ":" + std::to_string(s + 1);
        break;
      case Microphones::kFirstCamerasOwn:
        if (s > 0) speaker += "=" + conversation.microphones[static_cast<size_t>(s)];
        break;
      case Microphones::kTimeReferences: {
        const std::string stamped = folder.Path("mic" + std::to_string(s) + ".wav");
        std::filesystem::copy_file(conversation.microphones[static_cast<size_t>(s)], stamped);
        testing_support::AddTimeReference(stamped, reference);
        speaker += "=" + stamped;
        break;
      }
      case Microphones::kFiles:
      case Microphones::kSync: speaker += "=" + conversation.microphones[static_cast<size_t>(s)]; break;
    }
    inputs.options.insert(inputs.options.end(), {"--speaker", speaker});
  }
  if (c.wide) inputs.options.insert(inputs.options.end(), {"--wide", inputs.cameras.back()});
  if (c.microphones == Microphones::kSync) inputs.options.push_back("--sync");
  if (c.pad) inputs.options.push_back("--pad");
  return inputs;
}

// The plan as the JSON report gives it: the camera at each output frame, from its segments.
struct ReportedPlan {
  std::vector<int> cameras;
  std::vector<int> switch_points;
  std::vector<std::pair<int, int>> shots;  // first and last frame
};

ReportedPlan PlanOf(const std::string& json) {
  const nlohmann::json report = nlohmann::json::parse(json);
  ReportedPlan plan;
  for (const nlohmann::json& segment : report.at("segments")) {
    const int first = segment.at("first_frame"), last = segment.at("last_frame");
    if (first != static_cast<int>(plan.cameras.size())) throw std::runtime_error("the segments leave a gap");
    plan.cameras.insert(plan.cameras.end(), static_cast<size_t>(last - first + 1), segment.at("camera").get<int>());
    plan.shots.emplace_back(first, last);
  }
  if (plan.cameras.size() != report.at("frames").get<size_t>()) throw std::runtime_error("the segments end early");
  plan.switch_points = report.at("switch_points").get<std::vector<int>>();
  return plan;
}

// What each output frame should show: the planned camera's picture of that
// moment, black before a camera started.
std::vector<CameraFrame> ExpectedFrames(const ReportedPlan& plan, const std::vector<int>& starts) {
  std::vector<CameraFrame> expected = testing_support::PlannedFrames(plan.cameras, starts);
  for (CameraFrame& frame : expected)
    if (frame.frame < 0) frame = CameraFrame{};
  return expected;
}

// The RMS of the samples between two times, in dBFS.
double SoundLevelDb(const testing_support::DecodedSound& sound, double from, double to) {
  const size_t first = static_cast<size_t>(from * 48000), last = static_cast<size_t>(to * 48000);
  double power = 0;
  size_t counted = 0;
  for (size_t i = first; i < last && i < sound.samples.size(); ++i, ++counted) {
    const double sample = sound.samples[i] / 2147483648.0;
    power += sample * sample;
  }
  return counted ? 10 * std::log10(power / static_cast<double>(counted) + 1e-20) : -200;
}

// The lines a run writes on standard error: each said once, none in the
// words of two cameras' inputs (clip1, clip2, the control), which a
// conversation's command line does not have.
void ExpectConversationsOwnLines(const std::string& err) {
  std::set<std::string> seen;
  size_t from = 0;
  while (from < err.size()) {
    size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(from, end - from);
    from = end + 1;
    if (line.empty()) continue;
    EXPECT_TRUE(seen.insert(line).second) << "said twice: " << line;
    for (const char* word : {"clip1", "clip2", "the control", "control:", "--control-channel"})
      EXPECT_EQ(line.find(word), std::string::npos) << line;
  }
}

class ConversationRender : public testing::TestWithParam<RenderCase> {};

TEST_P(ConversationRender, ShowsWhoTalksFrameByFrame) {
  const RenderCase& c = GetParam();
  const ConversationSound& conversation = Conversation(c.speakers);
  testing_support::MediaFolder folder;
  const CaseInputs inputs = InputsFor(c, folder);

  std::vector<std::string> report_args = {"report", "--format", "json"};
  report_args.insert(report_args.end(), inputs.options.begin(), inputs.options.end());
  const CommandResult report = testing_support::RunVarnello(report_args);
  ASSERT_EQ(report.exit_code, 0) << report.err;
  ExpectConversationsOwnLines(report.err);
  const ReportedPlan plan = PlanOf(report.out);
  ASSERT_EQ(static_cast<int>(plan.cameras.size()), inputs.frames);

  // The plan against who talked.
  const double share = testing_support::TalkerOnScreenShare(conversation, plan.cameras, kFps);
  std::printf("%s: the talking person's camera on screen for %.1f%% of the speech time, in %zu shots\n", c.name,
              100 * share, plan.shots.size());
  EXPECT_GE(share, 0.95);
  std::vector<int> cuts;
  for (size_t f = 1; f < plan.cameras.size(); ++f)
    if (plan.cameras[f] != plan.cameras[f - 1]) cuts.push_back(static_cast<int>(f));
  EXPECT_EQ(plan.switch_points, cuts);
  for (const testing_support::SpokenSpan& reply : conversation.replies)
    for (int cut : cuts)
      EXPECT_FALSE(cut >= FrameAt(reply.start) && cut <= FrameAt(reply.end + 0.5))
          << "a cut at frame " << cut << " on the reply at " << reply.start << " s";
  const testing_support::SpokenSpan& x = conversation.crosstalk;
  ASSERT_GT(x.end, x.start);
  if (c.wide) {
    for (int f = FrameAt(x.start + kCutLag + 0.3); f < FrameAt(x.end); ++f)
      EXPECT_EQ(plan.cameras[static_cast<size_t>(f)], c.speakers) << "frame " << f << " of the crosstalk";
  } else {
    for (int cut : cuts)
      EXPECT_FALSE(cut > FrameAt(x.start) && cut <= FrameAt(x.end)) << "a cut at frame " << cut << " in the crosstalk";
  }
  const int min_shot = static_cast<int>(std::lround(kMinShot * kFps));
  for (size_t s = 0; s + 1 < plan.shots.size(); ++s)
    EXPECT_GE(plan.shots[s].second - plan.shots[s].first + 1, min_shot) << "shot " << s;

  // Both renders read back against the plan.
  const std::vector<CameraFrame> expected = ExpectedFrames(plan, inputs.starts);
  int black_planned = 0;
  for (const CameraFrame& frame : expected) black_planned += frame.camera < 0;
  struct Render {
    const char* output;
    std::vector<std::string> options;
  };
  for (const Render& render : {Render{"out.mp4", {}}, Render{"out.mkv", {"--reencode"}}}) {
    SCOPED_TRACE(render.output);
    const std::string out = folder.Path(render.output);
    std::vector<std::string> args = {"render", "-o", out};
    args.insert(args.end(), render.options.begin(), render.options.end());
    args.insert(args.end(), inputs.options.begin(), inputs.options.end());
    const CommandResult rendered = testing_support::RunVarnello(args);
    ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
    ExpectConversationsOwnLines(rendered.err);
    // Where each input went, in the conversation's own lines (the late
    // camera's 45 frames at 29.97 fps: 1.502 s).
    EXPECT_NE(rendered.err.find("host.mp4: the first camera: the output's timeline"), std::string::npos)
        << rendered.err;
    if (c.microphones == Microphones::kTimeReferences) {
      EXPECT_NE(rendered.err.find("guest.mp4: placed by its timecode, 1.502 s after "), std::string::npos)
          << rendered.err;
      EXPECT_NE(rendered.err.find("mic1.wav: placed by its time reference, with "), std::string::npos) << rendered.err;
    }
    if (c.microphones == Microphones::kSync) {
      EXPECT_NE(rendered.err.find("guest.mp4: placed by its sound (--sync), 1.50"), std::string::npos) << rendered.err;
    }
    EXPECT_NE(rendered.out.find("sound: " + std::to_string(c.speakers) + " microphones mixed"), std::string::npos)
        << rendered.out;

    const CameraFramesCheck check = testing_support::CheckCameraFrames(out, inputs.cameras, expected, kPsnrFloor);
    std::printf("%s %s: %s\n", c.name, render.output, check.Summary().c_str());
    EXPECT_EQ(check.wrong, 0) << check.Summary();
    EXPECT_EQ(check.black, black_planned) << check.Summary();
    EXPECT_EQ(static_cast<int>(check.frames.size()), inputs.frames);
    if (render.options.empty()) {
      // "copied 93% of the frames; ..."
      const size_t at = rendered.out.find("copied ");
      ASSERT_NE(at, std::string::npos) << rendered.out;
      EXPECT_GE(std::stoi(rendered.out.substr(at + 7)), 80) << rendered.out;
      EXPECT_GE(check.exact, inputs.frames * 8 / 10) << check.Summary();
    } else {
      EXPECT_EQ(check.exact, 0) << check.Summary();
    }

    // The sound: every microphone mixed into one channel, as long as the pictures, speech where they talk.
    const std::string wav = folder.Path(std::string(render.output) + ".wav");
    const CommandResult decoded = testing_support::RunProgram(
        "ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", out, "-vn", "-c:a", "pcm_s16le", wav});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    const testing_support::DecodedSound sound = testing_support::DecodedSoundOf(wav);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / 48000, inputs.frames / kFps, 0.05);
    for (const testing_support::SpokenSpan& turn : conversation.turns)
      EXPECT_GT(SoundLevelDb(sound, turn.start, turn.end), -40) << "the turn at " << turn.start << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conversations, ConversationRender,
    testing::Values(RenderCase{"two_people", 2, false, Microphones::kFiles, 0},
                    RenderCase{"three_people_and_a_wide_camera", 3, true, Microphones::kFiles, 0},
                    RenderCase{"three_people_on_one_recorder", 3, false, Microphones::kMultitrack, 0},
                    RenderCase{"the_hosts_camera_as_microphone", 2, false, Microphones::kFirstCamerasOwn, 0},
                    RenderCase{"a_late_camera_and_stamped_microphones", 2, false, Microphones::kTimeReferences,
                               kLateFrames, true},
                    RenderCase{"a_late_camera_lined_up_by_sync", 2, false, Microphones::kSync, kLateFrames}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

}  // namespace
