// The cameras of a conversation as the tests make them, and the check that
// reads an output back frame by frame: each camera written as cameras write
// (closed GOPs with B-frames, its timecode saying when it started, its own
// sound), and an output cut from three of them by hand with ffmpeg read back
// as the cameras and frames it was cut from, a wrong frame told.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "probe/file_timecode.h"
#include "probe/timecode_clock.h"
#include "tests/support/conversation_cameras.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CameraFrame;
using testing_support::CameraFramesCheck;

constexpr int kFrames = 300;       // 10 s at 29.97
constexpr int kGuestStart = 20;    // the guest's camera started 20 frames late
constexpr double kPsnrFloor = 30;  // x264 at crf 18 keeps these pictures far above it

testing_support::ConversationCameraOptions Options(const std::string& wav) {
  testing_support::ConversationCameraOptions options;
  options.frames = kFrames;
  options.timecode = "10:00:59;20";  // the guest's first frame is past the minute's dropped numbers
  options.cameras = {
      {"host.mp4", 0, 0, wav, "aac"}, {"guest.mov", kGuestStart, 0, wav, "pcm_s16le"}, {"wide.mp4", 0, 0, "", "aac"}};
  return options;
}

// The stretches cut by hand: output frames [first, first + length) from
// `camera` (-1: black), each camera's frames where the conversation puts them.
struct Stretch {
  int camera, first, length;
};
const std::vector<Stretch> kCut = {{0, 0, 45}, {1, 45, 75}, {2, 120, 40}, {-1, 160, 10}, {0, 170, 40}, {1, 210, 30}};
const std::vector<int> kStarts = {0, kGuestStart, 0};

std::vector<int> CutCameras() {
  std::vector<int> cameras;
  for (const Stretch& s : kCut) cameras.insert(cameras.end(), static_cast<size_t>(s.length), s.camera);
  return cameras;
}

// The cut as one ffmpeg graph: each stretch trimmed from its camera's file,
// black from a colour source, concatenated and encoded with x264 as the
// render encodes by default (medium, crf 18).
std::vector<std::string> HandCutArguments(const std::vector<std::string>& cameras, const std::string& out) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
  for (const std::string& camera : cameras) args.insert(args.end(), {"-i", camera});
  std::string graph, labels;
  for (size_t i = 0; i < kCut.size(); ++i) {
    const Stretch& s = kCut[i];
    const std::string label = "[s" + std::to_string(i) + "]";
    if (s.camera < 0) {
      graph += "color=c=black:s=160x90:r=30000/1001,format=yuv420p,trim=end_frame=" + std::to_string(s.length);
    } else {
      const int from = s.first - kStarts[static_cast<size_t>(s.camera)];
      graph += "[" + std::to_string(s.camera) + ":v]trim=start_frame=" + std::to_string(from) +
               ":end_frame=" + std::to_string(from + s.length);
    }
    graph += ",setpts=PTS-STARTPTS,setsar=1" + label + ";";
    labels += label;
  }
  graph += labels + "concat=n=" + std::to_string(kCut.size()) + ":v=1:a=0[v]";
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-preset", "medium", "-crf",
                           "18", "-threads", "1", out});
  return args;
}

class ConversationCameras : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new testing_support::MediaFolder();
    const std::string wav = media->Path("room.wav");
    testing_support::WriteSpeechWav(wav, {{1.0, true}, {0.5, false}, {20, true}}, kFrames / 29.97 + 1);
    cameras = testing_support::CachedConversationCameras(Options(wav));
    cut = media->Path("cut.mp4");
    const testing_support::CommandResult made = testing_support::RunProgram("ffmpeg", HandCutArguments(cameras, cut));
    if (made.exit_code != 0) throw std::runtime_error("ffmpeg: " + made.err);
  }
  static void TearDownTestSuite() { delete media; }
  static testing_support::MediaFolder* media;
  static std::vector<std::string> cameras;
  static std::string cut;
};
testing_support::MediaFolder* ConversationCameras::media = nullptr;
std::vector<std::string> ConversationCameras::cameras;
std::string ConversationCameras::cut;

// Each camera's packets as they are stored: keyframes, and whether any
// picture comes after a later one in decoding order (B-frames).
struct PacketOrder {
  std::vector<int> keyframes;  // their numbers in decoding order
  bool reordered = false;
  int packets = 0;
};
PacketOrder PacketOrderOf(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  cli::libav::PacketPtr packet(av_packet_alloc());
  PacketOrder order;
  int64_t latest = INT64_MIN;
  while (av_read_frame(opened.format.get(), packet.get()) >= 0) {
    if (packet->stream_index == opened.index) {
      if (packet->flags & AV_PKT_FLAG_KEY) order.keyframes.push_back(order.packets);
      if (packet->pts < latest) order.reordered = true;
      latest = std::max(latest, packet->pts);
      ++order.packets;
    }
    av_packet_unref(packet.get());
  }
  return order;
}

TEST_F(ConversationCameras, AreWrittenAsCamerasWriteThem) {
  const std::vector<int> frames = {kFrames, kFrames - kGuestStart, kFrames};
  const std::vector<std::string> timecodes = {"10:00:59;20", "10:01:00;12", "10:00:59;20"};
  const std::vector<std::string> sounds = {"aac", "pcm_s16le", ""};
  for (size_t c = 0; c < cameras.size(); ++c) {
    SCOPED_TRACE(cameras[c]);
    const PacketOrder order = PacketOrderOf(cameras[c]);
    EXPECT_EQ(order.packets, frames[c]);
    EXPECT_TRUE(order.reordered);
    std::vector<int> every_second;
    for (int k = 0; k < frames[c]; k += 30) every_second.push_back(k);
    EXPECT_EQ(order.keyframes, every_second);
    const cli::probe::ContainerStamps stamps = cli::probe::ReadContainerStamps(cameras[c]);
    ASSERT_TRUE(stamps.timecode.has_value());
    EXPECT_EQ(cli::probe::TimecodeText(*stamps.timecode), timecodes[c]);
    if (sounds[c].empty()) {
      EXPECT_THROW(testing_support::OpenBestStream(cameras[c], AVMEDIA_TYPE_AUDIO), std::runtime_error);
    } else {
      const testing_support::OpenedStream sound = testing_support::OpenBestStream(cameras[c], AVMEDIA_TYPE_AUDIO);
      EXPECT_EQ(avcodec_get_name(sound.format->streams[sound.index]->codecpar->codec_id), sounds[c]);
    }
  }
  // The guest's camera carries the room's sound from its own start: 20 frames in.
  const testing_support::DecodedSound guest = testing_support::DecodedSoundOf(cameras[1]);
  const testing_support::DecodedSound room = testing_support::DecodedSoundOf(media->Path("room.wav"));
  const size_t late = static_cast<size_t>(std::llround(kGuestStart * 1001 / 30000.0 * 48000));
  ASSERT_GT(guest.samples.size(), 48000u);
  EXPECT_TRUE(std::equal(guest.samples.begin(), guest.samples.begin() + 48000, room.samples.begin() + late));
}

// A camera started later: its timecode counted on from the conversation's,
// drop-frame numbers skipped where it is drop-frame, past midnight wrapped.
TEST(CameraTimecodes, CountOnFromTheConversationsStart) {
  struct Case {
    const char* conversation;
    int start_frame;
    const char* camera;
  };
  for (const Case& c : {Case{"10:00:59;20", 20, "10:01:00;12"}, Case{"10:00:59:20", 20, "10:01:00:10"},
                        Case{"10:09:59;29", 1, "10:10:00;00"}, Case{"23:59:59:29", 1, "00:00:00:00"}}) {
    testing_support::ConversationCameraOptions options;
    options.timecode = c.conversation;
    EXPECT_EQ(testing_support::CameraTimecode(options, c.start_frame), c.camera) << c.conversation;
  }
}

TEST_F(ConversationCameras, EachCameraReadsBackAsItselfFrameByFrame) {
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> shown(static_cast<size_t>(kFrames - (c == 1 ? kGuestStart : 0)), c);
    const CameraFramesCheck check = testing_support::CheckCameraFrames(
        cameras[static_cast<size_t>(c)], cameras, testing_support::PlannedFrames(shown, {0, 0, 0}), kPsnrFloor);
    EXPECT_EQ(check.exact, static_cast<int>(shown.size())) << check.Summary();
    EXPECT_EQ(check.wrong, 0) << check.Summary();
  }
}

TEST_F(ConversationCameras, FindEveryCameraAndFrameOfACutByHand) {
  const CameraFramesCheck check = testing_support::CheckCameraFrames(
      cut, cameras, testing_support::PlannedFrames(CutCameras(), kStarts), kPsnrFloor);
  std::cout << "[ cut by hand ] " << check.Summary() << "\n";
  EXPECT_EQ(check.wrong, 0) << check.Summary();
  EXPECT_EQ(check.black, 10);
  EXPECT_EQ(check.exact + check.reencoded + check.black, 240) << check.Summary();
  ASSERT_EQ(check.frames.size(), 240u);
  EXPECT_EQ(check.frames[45].shown, (CameraFrame{1, 25}));
  EXPECT_EQ(check.frames[239].shown, (CameraFrame{1, 219}));
  EXPECT_GE(check.worst_psnr, kPsnrFloor);
}

TEST_F(ConversationCameras, FindCopiedFramesByTheirBytes) {
  // Two GOPs of the host's camera, then two of the wide one, their packets
  // copied and joined as they are.
  const double frame = 1001 / 30000.0;
  const std::vector<std::string> pieces = {media->Path("host-piece.mp4"), media->Path("wide-piece.mp4")};
  const std::vector<std::vector<std::string>> cuts = {
      {"-i", cameras[0], "-frames:v", "60", "-c", "copy", pieces[0]},
      {"-ss", std::to_string(60.5 * frame), "-i", cameras[2], "-frames:v", "60", "-c", "copy", pieces[1]}};
  for (const std::vector<std::string>& cut_args : cuts) {
    std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-an"};
    args.insert(args.end(), cut_args.begin(), cut_args.end());
    const testing_support::CommandResult made = testing_support::RunProgram("ffmpeg", args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  const std::string list = media->Path("pieces.txt");
  {
    std::ofstream out(list);
    for (const std::string& piece : pieces) out << "file '" << piece << "'\n";
  }
  const std::string copied = media->Path("copied.mp4");
  const testing_support::CommandResult joined = testing_support::RunProgram(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list, "-c", "copy", copied});
  ASSERT_EQ(joined.exit_code, 0) << joined.err;

  std::vector<int> shown(120, 0);
  std::fill(shown.begin() + 60, shown.end(), 2);
  const CameraFramesCheck check =
      testing_support::CheckCameraFrames(copied, cameras, testing_support::PlannedFrames(shown, kStarts), kPsnrFloor);
  EXPECT_EQ(check.exact, 120) << check.Summary();
  EXPECT_EQ(check.wrong, 0) << check.Summary();
  EXPECT_EQ(check.frames[60].shown, (CameraFrame{2, 60}));
}

// A plan that the cut does not follow, and the first problem told.
struct WrongPlan {
  const char* name;
  std::vector<int> starts;
  int changed_from, changed_to, changed_camera;  // output frames [from, to) planned from another camera
  int frames;                                    // planned frames; 240 as cut
  const char* first_problem;
};

class WrongPlans : public ConversationCameras, public testing::WithParamInterface<WrongPlan> {};

TEST_P(WrongPlans, TellTheFirstWrongFrame) {
  const WrongPlan& wrong = GetParam();
  std::vector<int> shown = CutCameras();
  std::fill(shown.begin() + wrong.changed_from, shown.begin() + wrong.changed_to, wrong.changed_camera);
  shown.resize(static_cast<size_t>(wrong.frames), 0);
  const CameraFramesCheck check =
      testing_support::CheckCameraFrames(cut, cameras, testing_support::PlannedFrames(shown, wrong.starts), kPsnrFloor);
  ASSERT_FALSE(check.problems.empty()) << check.Summary();
  EXPECT_GT(check.wrong, 0);
  // Without the PSNR, which the encoder decides.
  std::string first = check.problems[0];
  const size_t decibels = first.find(" (");
  if (decibels != std::string::npos) first.erase(decibels, first.find(')', decibels) + 1 - decibels);
  EXPECT_EQ(first, wrong.first_problem) << check.Summary();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongPlans,
    testing::Values(WrongPlan{"guest_a_frame_late",
                              {0, kGuestStart + 1, 0},
                              0,
                              0,
                              0,
                              240,
                              "frame 45: camera 1 frame 25, planned camera 1 frame 24"},
                    WrongPlan{"wide_planned_for_the_host",
                              {0, kGuestStart, 0},
                              20,
                              30,
                              2,
                              240,
                              "frame 20: camera 0 frame 20, planned camera 2 frame 20"},
                    WrongPlan{"black_planned_for_the_guest",
                              {0, kGuestStart, 0},
                              100,
                              101,
                              -1,
                              240,
                              "frame 100: camera 1 frame 80, planned black"},
                    WrongPlan{"a_picture_planned_for_black",
                              {0, kGuestStart, 0},
                              160,
                              162,
                              2,
                              240,
                              "frame 160: black, planned camera 2 frame 160"},
                    WrongPlan{
                        "more_frames_planned", {0, kGuestStart, 0}, 0, 0, 0, 242, "240 frames decoded, 242 planned"}),
    [](const testing::TestParamInfo<WrongPlan>& info) { return std::string(info.param.name); });

}  // namespace
