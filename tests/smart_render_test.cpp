// A render into .mp4 or .mkv copies the cameras' own packets between cuts
// and re-encodes only the frames around each cut: every output frame,
// decoded, is the frame of the camera the switch points choose (copied ones
// identical to the camera's own decoding, re-encoded ones near it), the
// frames and their times are those of `render --reencode`, ffmpeg plays the
// file without an error and seeks land on the right frames. Cameras that
// cannot be copied are re-encoded whole, with one line that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/camera_rewrites.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::SmartRenderCheck;
using testing_support::SmartRenderRun;

constexpr int kFps = 25;
constexpr double kSeconds = 6;
constexpr int kGop = 12;
// The re-encoded frames at the command's default crf 18 reach 41 dB or more
// against the cameras' own frames at this size (41.4 dB the worst seen); a
// frame of the wrong camera is far below it, and one of the wrong time is
// nearer a neighbour than the frame chosen. Two full re-encodes of the same
// inputs stay above it too (43.9 dB the worst seen; x264's lookahead makes
// them differ now and then), and neighbouring frames are 32.5 dB apart at most.
constexpr double kPsnrFloor = 38;

// Pauses of 0.5 s between talks of a second or so: with --psec 0.3 each
// pause is a cut a few frames after the talk ends, inside a GOP.
const std::vector<generated::Segment> kThreeCuts = {{1.42, true}, {0.5, false}, {1.1, true}, {0.5, false},
                                                    {1.5, true},  {0.5, false}, {0.48, true}};
// A cut on frame 48, a keyframe of both cameras.
const std::vector<generated::Segment> kCutOnKeyframe = {
    {1.78, true}, {0.5, false}, {1.5, true}, {0.5, false}, {1.72, true}};
// Two cuts 11 frames apart, both inside the GOP of frames 60 to 71.
const std::vector<generated::Segment> kTwoCutsInOneGop = {
    {2.3, true}, {0.36, false}, {0.06, true}, {0.4, false}, {2.88, true}};
// A stretch of 9 frames across a keyframe: no whole GOP of it to copy.
const std::vector<generated::Segment> kStretchShorterThanGop = {
    {2.06, true}, {0.36, false}, {0.06, true}, {0.4, false}, {3.12, true}};

// Cuts near frames 43 and 83, then clip1 to the end, copied from frame 96.
const std::vector<generated::Segment> kTwoCutsBeforeTheJoin = {
    {1.42, true}, {0.5, false}, {1.1, true}, {0.5, false}, {2.48, true}};

const std::string kX264Closed = "keyint=12:min-keyint=12:scenecut=0:bframes=2:open-gop=0";
const std::string kX264Open = "keyint=12:min-keyint=12:scenecut=0:bframes=3:open-gop=1";
// The same GOPs with other tools: other SPS and PPS contents.
const std::string kX264Other = "keyint=12:min-keyint=12:scenecut=0:bframes=1:ref=1:weightp=0:sps-id=3";
const std::string kX265Cra = "log-level=none:keyint=12:min-keyint=12:scenecut=0:bframes=3:open-gop=1";

struct Camera {
  std::string encoder = "libx264";
  std::string params_name = "x264-params", params = kX264Closed;
  std::string extension = "mp4";
  int width = 160, height = 120;
  bool variable_rate = false;  // frames of 40, 40 and 80 ms in turn
  int field_order = 0;         // 2: interlaced, top field first
  std::string audio_codec = "aac";
  double audio_start = 0;  // seconds after the first picture
  int nal_length_size = 4;  // bytes of each NAL unit's length; x264 in MP4 writes 4
  // Where not empty: a second recording with these parameters takes over
  // from frame kJoinFrame, its parameter sets in band, joined by stream copy.
  std::string joined_params;
};

// Where the cuts of a row must fall, checked on the report before the
// render, so that a change of the pause rules cannot empty a row.
enum class Cuts { kInsideGops, kOnKeyframe, kTwoInOneGop, kStretchShorterThanGop };

struct SmartCase {
  const char* name;
  Camera cam1, cam2;
  std::vector<generated::Segment> speech = kThreeCuts;
  Cuts cuts = Cuts::kInsideGops;
  // MP4's and MOV's sample entry: avc1 or hvc1 where the description holds
  // every parameter set; avc3 or hev1 where some replace others in band.
  const char* mp4_tag = "avc1";
  std::vector<std::string> options = {};  // the renders', after the inputs
};
void PrintTo(const SmartCase& c, std::ostream* os) { *os << c.name; }

EncodedCamera CameraFile(const Camera& c, int camera, const std::vector<generated::Segment>& speech) {
  EncodedCamera cam;
  if (c.variable_rate) {
    cam.time_num = 1;
    cam.time_den = 50;  // ticks of 20 ms
    const int pattern[3] = {2, 2, 4};
    for (int64_t t = 0, i = 0; t < kSeconds * 50; t += pattern[i++ % 3]) cam.frame_times.push_back(t);
  } else {
    cam = testing_support::ConstantRate(static_cast<int>(kSeconds * kFps), kFps, 1);
  }
  cam.camera = camera;
  cam.codec = c.encoder;
  cam.keyframe_interval = kGop;
  if (!c.params_name.empty()) cam.encoder_options = {{c.params_name, c.params}};
  cam.width = c.width;
  cam.height = c.height;
  cam.field_order = c.field_order;
  cam.audio_codec = c.audio_codec;
  cam.audio_start = c.audio_start;
  // Sound that starts after the first picture is the speech from then on,
  // as the other camera and the control heard it.
  cam.speech_from = std::max(0.0, c.audio_start);
  cam.speech = speech;
  return cam;
}

// A keyframe of every camera after kTwoCutsBeforeTheJoin's cuts and the
// frames re-encoded around them: the command's decoder, which takes the
// description's parameter sets where it seeks, never starts after it.
constexpr int kJoinFrame = 9 * kGop;

void WriteCamera(const MediaFolder& media, const std::string& path, const Camera& c, int camera,
                 const std::vector<generated::Segment>& speech) {
  testing_support::WriteEncodedCamera(path, CameraFile(c, camera, speech));
  if (!c.joined_params.empty()) {
    Camera later = c;
    later.params = c.joined_params;
    const std::string first = media.Path("first_recording_" + std::to_string(camera) + "." + c.extension);
    const std::string second = media.Path("second_recording_" + std::to_string(camera) + "." + c.extension);
    std::rename(path.c_str(), first.c_str());
    testing_support::WriteEncodedCamera(second, CameraFile(later, camera, speech));
    testing_support::JoinRecordings(first, second, kJoinFrame, path);
  }
  if (c.nal_length_size != 4) testing_support::RewriteNalLengths(path, c.nal_length_size);
}

struct Fixture {
  std::string cam1, cam2;
  std::vector<std::string> inputs;
};
Fixture WriteFixture(const MediaFolder& media, const Camera& cam1, const Camera& cam2,
                     const std::vector<generated::Segment>& speech) {
  Fixture f;
  f.cam1 = media.Path("cam1." + cam1.extension);
  f.cam2 = media.Path("cam2." + cam2.extension);
  WriteCamera(media, f.cam1, cam1, 1, speech);
  WriteCamera(media, f.cam2, cam2, 2, speech);
  const std::string control = media.Path("speech.wav");
  testing_support::WriteSpeechWav(control, speech, kSeconds);
  // Every cut where the filter puts it: the rows place cuts a few frames
  // apart on purpose, which the shortest shot would pass over. The cameras'
  // pictures and clip1's sound are what these tests check: the control
  // recording's own sound is left out of the output.
  f.inputs = {f.cam1, f.cam2, "-c", control, "--psec", "0.3", "--min-shot", "0", "--sound", "clip1"};
  return f;
}

// The output frames where the camera changes.
std::vector<int> CutsOf(const std::string& report, int frames) {
  const std::vector<int> sources = testing_support::SourcesFromReport(report, frames);
  std::vector<int> cuts;
  for (int n = 1; n < frames; ++n)
    if (sources[static_cast<size_t>(n)] != sources[static_cast<size_t>(n - 1)]) cuts.push_back(n);
  return cuts;
}

bool CutsFit(Cuts want, const std::vector<int>& cuts) {
  auto any_pair = [&](bool (*fits)(int, int)) {
    for (size_t i = 1; i < cuts.size(); ++i)
      if (fits(cuts[i - 1], cuts[i])) return true;
    return false;
  };
  switch (want) {
    case Cuts::kInsideGops:
      return cuts.size() >= 2 && std::none_of(cuts.begin(), cuts.end(), [](int c) { return c % kGop == 0; });
    case Cuts::kOnKeyframe: return std::any_of(cuts.begin(), cuts.end(), [](int c) { return c % kGop == 0; });
    case Cuts::kTwoInOneGop: return any_pair([](int a, int b) { return a / kGop == b / kGop && a % kGop != 0; });
    case Cuts::kStretchShorterThanGop:
      return any_pair([](int a, int b) { return b - a < kGop && a / kGop != b / kGop && b % kGop != 0; });
  }
  return false;
}

std::string Listed(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

// The four characters of a file's video sample entry.
std::string VideoTagOf(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {0};
  return av_fourcc_make_string(tag, opened.format->streams[opened.index]->codecpar->codec_tag);
}

// The check itself: an output one frame late, and one of the other camera,
// are told frame by frame, with the frame each one is nearest.
TEST(SmartRenderCheck, TellsFramesOfAnotherTimeAndOfTheOtherCamera) {
  MediaFolder media;
  const Fixture f = WriteFixture(media, Camera{}, Camera{}, kThreeCuts);
  const std::string late = media.Path("late.mp4");
  ASSERT_EQ(testing_support::FfmpegErrors({"-v", "error", "-i", f.cam1, "-vf", "trim=start_frame=1,setpts=PTS-STARTPTS",
                                           "-an", "-c:v", "libx264", "-crf", "18", late}),
            "");
  SmartRenderRun run;
  run.report.out = R"({"switch_points": []})";  // clip1 throughout
  run.reference = f.cam1;
  run.out = late;
  const SmartRenderCheck shifted = testing_support::CheckSmartRender(run, f.cam1, f.cam2, kPsnrFloor);
  EXPECT_EQ(shifted.frames, shifted.reference_frames - 1);
  EXPECT_EQ(shifted.exact, 0);
  EXPECT_EQ(shifted.mismatched, shifted.frames) << shifted.Summary();
  ASSERT_FALSE(shifted.frame_problems.empty());
  EXPECT_NE(shifted.frame_problems[0].find("nearest clip1 frame 1 "), std::string::npos) << shifted.Summary();

  run.out = f.cam2;
  const SmartRenderCheck other = testing_support::CheckSmartRender(run, f.cam1, f.cam2, kPsnrFloor);
  EXPECT_EQ(other.mismatched, other.frames) << other.Summary();
  EXPECT_EQ(other.time_problem, "");
  ASSERT_FALSE(other.frame_problems.empty());
  EXPECT_NE(other.frame_problems[0].find("nearest clip2 frame 0 "), std::string::npos) << other.Summary();
}

class SmartRender : public ::testing::TestWithParam<std::tuple<SmartCase, std::string>> {};

TEST_P(SmartRender, EveryFrameIsTheChosenOneAndTheRestIsCopied) {
  const SmartCase& c = std::get<0>(GetParam());
  const std::string& extension = std::get<1>(GetParam());
  MediaFolder media;
  const Fixture f = WriteFixture(media, c.cam1, c.cam2, c.speech);
  const SmartRenderRun run = testing_support::RunSmartRender(f.inputs, media.Path("out." + extension),
                                                             media.Path("reencoded." + extension), c.options);
  ASSERT_EQ(run.report.exit_code, 0) << run.report.err;
  ASSERT_EQ(run.reencode.exit_code, 0) << run.reencode.err;
  const int frames = static_cast<int>(kSeconds * kFps);
  const std::vector<int> cuts = CutsOf(run.report.out, frames);
  ASSERT_TRUE(CutsFit(c.cuts, cuts)) << "the fixture's cuts moved: " << Listed(cuts);
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  EXPECT_EQ(testing_support::CommandMessages(run.render.err), "");

  const SmartRenderCheck check = testing_support::CheckSmartRender(run, f.cam1, f.cam2, kPsnrFloor);
  std::cout << "[ checked  ] " << check.Summary() << "\n";
  EXPECT_EQ(check.frames, check.reference_frames);
  EXPECT_EQ(check.frames, frames);
  EXPECT_EQ(check.mismatched, 0) << check.Summary();
  EXPECT_EQ(check.time_problem, "");
  EXPECT_EQ(check.playback_errors, "");
  EXPECT_EQ(check.threaded_problem, "");
  if (extension != "mkv") {
    EXPECT_EQ(VideoTagOf(run.out), c.mp4_tag);
  }
  EXPECT_GT(check.seeks, 0);
  EXPECT_TRUE(check.seek_problems.empty()) << check.Summary();

  // The command's account of what it copied, against the frames identical
  // to the cameras' own: every copied frame is one of them, and an encoder
  // at crf 18 gives back no picture of this pattern bit for bit, so the
  // re-encoded stretches are the runs of frames that are not.
  ASSERT_TRUE(check.share.printed) << run.render.out;
  EXPECT_EQ(check.share.cuts, static_cast<int>(cuts.size()));
  EXPECT_GT(check.share.percent, 0);
  EXPECT_EQ(check.share.percent, check.exact * 100 / frames) << check.Summary();
  EXPECT_EQ(check.share.stretches, check.stretches_not_identical) << check.Summary();
  EXPECT_LE(check.share.stretches, check.share.cuts);
}

Camera With(Camera camera, void (*change)(Camera&)) {
  change(camera);
  return camera;
}

const Camera kClosed;
const Camera kOpen = With(kClosed, [](Camera& c) { c.params = kX264Open; });
const Camera kTwoByteLengths = With(kClosed, [](Camera& c) { c.nal_length_size = 2; });
// Pictures whose slices, re-encoded at crf 1, take more than 65,535 bytes.
const Camera kLargeTwoByteLengths = With(kTwoByteLengths, [](Camera& c) {
  c.width = 1280;
  c.height = 720;
});
// Two recordings joined: from kJoinFrame on, another SPS and PPS under the same ids, given in band.
const Camera kJoined = With(kClosed, [](Camera& c) { c.joined_params = kX264Closed + ":cabac=0:8x8dct=0:ref=2"; });
const Camera kHevc = With(kClosed, [](Camera& c) {
  c.encoder = "libx265";
  c.params_name = "x265-params";
  c.params = kX265Cra;
});

INSTANTIATE_TEST_SUITE_P(
    Cases, SmartRender,
    ::testing::Combine(
        ::testing::Values(
            SmartCase{"h264_closed_gop", kClosed, kClosed}, SmartCase{"h264_open_gop_b_frames", kOpen, kOpen},
            SmartCase{"hevc_cra", kHevc, kHevc, kThreeCuts, Cuts::kInsideGops, "hvc1"},
            SmartCase{"h264_other_sps_and_pps", kClosed, With(kClosed, [](Camera& c) { c.params = kX264Other; })},
            SmartCase{"h264_camera_in_mkv", kClosed, With(kClosed, [](Camera& c) { c.extension = "mkv"; })},
            SmartCase{"cut_on_a_keyframe", kClosed, kClosed, kCutOnKeyframe, Cuts::kOnKeyframe},
            SmartCase{"two_cuts_in_one_gop", kClosed, kClosed, kTwoCutsInOneGop, Cuts::kTwoInOneGop},
            SmartCase{"stretch_shorter_than_a_gop", kClosed, kClosed, kStretchShorterThanGop,
                      Cuts::kStretchShorterThanGop},
            SmartCase{"nal_lengths_of_2_bytes", kTwoByteLengths, kTwoByteLengths},
            SmartCase{"nal_lengths_of_2_bytes_and_larger_slices",
                      kLargeTwoByteLengths,
                      kLargeTwoByteLengths,
                      kThreeCuts,
                      Cuts::kInsideGops,
                      "avc1",
                      {"--crf", "1"}},
            SmartCase{"h264_sets_changed_in_band", kJoined, kJoined, kTwoCutsBeforeTheJoin, Cuts::kInsideGops, "avc3"}),
        ::testing::Values("mp4", "mkv")),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

// QuickTime files describe their parameter sets as MP4 files do (avc1, hvc1).
INSTANTIATE_TEST_SUITE_P(
    Mov, SmartRender,
    ::testing::Combine(::testing::Values(SmartCase{"h264_closed_gop", kClosed, kClosed},
                                         SmartCase{"hevc_cra", kHevc, kHevc, kThreeCuts, Cuts::kInsideGops, "hvc1"}),
                       ::testing::Values("mov")),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

// Cameras that cannot be copied, and options that change every frame: the
// render says why in one line and writes what --reencode writes. Cameras of
// two sizes take --scale, which the line names.
struct FallbackCase {
  const char* name;
  Camera cam1, cam2;
  std::vector<std::string> options;  // after the inputs, in the report and both renders
  const char* reason_word;           // in the line that says why
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class SmartRenderFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(SmartRenderFallback, SaysWhyAndWritesWhatReencodeWrites) {
  const FallbackCase& c = GetParam();
  MediaFolder media;
  Fixture f = WriteFixture(media, c.cam1, c.cam2, kThreeCuts);
  f.inputs.insert(f.inputs.end(), c.options.begin(), c.options.end());
  const SmartRenderRun run =
      testing_support::RunSmartRender(f.inputs, media.Path("out.mp4"), media.Path("reencoded.mp4"));
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  ASSERT_EQ(run.reencode.exit_code, 0) << run.reencode.err;
  const std::string said = testing_support::CommandMessages(run.render.err);
  const std::string prefix = "varnello: re-encoding every frame: ";
  const size_t at = said.find(prefix);
  ASSERT_NE(at, std::string::npos) << said;
  const std::string reason = said.substr(at, said.find('\n', at) - at);
  EXPECT_NE(reason.find(c.reason_word), std::string::npos) << reason;
  // Whatever else the render says, --reencode says too.
  const std::string reencode_said = testing_support::CommandMessages(run.reencode.err);
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  EXPECT_EQ(lines(said), lines(reencode_said) + 1) << said << "--reencode:\n" << reencode_said;
  EXPECT_FALSE(testing_support::CopiedShareOf(run.render.out).printed) << run.render.out;
  // The same encoder settings and the same frames, to the encoder's own
  // variation between runs.
  EXPECT_NE(testing_support::EncoderSettingsOf(run.reference), "");
  EXPECT_EQ(testing_support::EncoderSettingsOf(run.out), testing_support::EncoderSettingsOf(run.reference));
  EXPECT_EQ(testing_support::FirstFrameUnlike(run.out, run.reference, kPsnrFloor), "");
}

const Camera kVp9 = With(kClosed, [](Camera& c) {
  c.encoder = "libvpx-vp9";
  c.params_name = "";
  c.extension = "mkv";
});
const Camera kLarger = With(kClosed, [](Camera& c) {
  c.width = 192;
  c.height = 144;
});
const Camera kVariableRate = With(kClosed, [](Camera& c) { c.variable_rate = true; });
const Camera kInterlaced = With(kClosed, [](Camera& c) { c.field_order = 2; });
// x264 at qp 0: High 4:4:4 Predictive, its SPS allowing lossless macroblocks.
const Camera kLossless = With(kClosed, [](Camera& c) { c.params = kX264Closed + ":qp=0"; });
// Slices short enough for 1-byte lengths.
const Camera kOneByteLengths = With(kClosed, [](Camera& c) {
  c.params = kX264Closed + ":slice-max-size=200";
  c.nal_length_size = 1;
});

INSTANTIATE_TEST_SUITE_P(
    Reasons, SmartRenderFallback,
    ::testing::Values(FallbackCase{"vp9_camera", kClosed, kVp9, {}, "VP9"},
                      FallbackCase{"sizes_differ", kClosed, kLarger, {"--scale"}, "scale"},
                      FallbackCase{"scale_given", kClosed, kClosed, {"--scale"}, "--scale"},
                      FallbackCase{"pixel_type_given", kClosed, kClosed, {"--pixel-type", "YV12"}, "--pixel-type"},
                      FallbackCase{"fps_given", kClosed, kClosed, {"--fps", "30"}, "rate"},
                      FallbackCase{"variable_rate_camera", kClosed, kVariableRate, {}, "vary"},
                      FallbackCase{"interlaced_camera", kInterlaced, kInterlaced, {}, "interlaced"},
                      FallbackCase{"nal_lengths_of_1_byte", kOneByteLengths, kOneByteLengths, {}, "1 byte"},
                      FallbackCase{"nal_lengths_of_2_and_4_bytes", kTwoByteLengths, kClosed, {}, "NAL lengths"},
                      FallbackCase{"lossless_camera", kLossless, kLossless, {}, "lossless"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's first sound stream as its packets: their bytes and times.
struct SoundPacketList {
  std::string codec;
  int frame_size = 0;  // samples in each packet, where the codec says
  std::vector<std::string> data;
  std::vector<double> starts;  // seconds
};
SoundPacketList SoundPacketsOf(const std::string& path) {
  testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  const AVStream* stream = opened.format->streams[opened.index];
  SoundPacketList list;
  list.codec = avcodec_get_name(stream->codecpar->codec_id);
  list.frame_size = stream->codecpar->frame_size;
  cli::libav::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(opened.format.get(), packet.get()) >= 0) {
    if (packet->stream_index == opened.index) {
      list.data.emplace_back(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
      list.starts.push_back(static_cast<double>(packet->pts) * av_q2d(stream->time_base));
    }
    av_packet_unref(packet.get());
  }
  return list;
}

// The first sound stream decoded by ffmpeg to 16-bit samples, as a player
// that does not look at the times plays it.
std::vector<int16_t> DecodedSamples(const std::string& path) {
  const testing_support::CommandResult decoded = testing_support::RunProgram(
      "ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"});
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  std::vector<int16_t> samples(decoded.out.size() / 2);
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * 2);
  return samples;
}

// The shift of `b` against `a`, in samples within +-`reach`, that makes them nearest.
int BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int reach) {
  const int64_t end = static_cast<int64_t>(std::min(a.size(), b.size())) - reach;
  int best = 0;
  int64_t least = INT64_MAX;
  for (int lag = -reach; lag <= reach; ++lag) {
    int64_t difference = 0;
    for (int64_t i = reach; i < end; ++i)
      difference += std::abs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i + lag)]);
    if (difference < least) least = difference, best = lag;
  }
  return best;
}

// clip1's sound into the output: where it needs no change its packets are
// copied as they are, and the output decodes to clip1's own sound, sample
// for sample; otherwise it is encoded as before. Either way it starts with
// the pictures as --reencode's does and is as long, to within a packet.
struct SoundCase {
  const char* name;
  Camera cam1;
  const char* extension;
  bool copied;
  std::vector<std::string> options = {};  // the render's, after the inputs
  bool lpcm_note = false;                 // the render says that clip1's LPCM became AAC
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SmartRenderSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SmartRenderSound, CopiesClip1sSoundWhereItNeedsNoChange) {
  const SoundCase& c = GetParam();
  MediaFolder media;
  const Fixture f = WriteFixture(media, c.cam1, kClosed, kThreeCuts);
  const std::string extension = c.extension;
  const SmartRenderRun run = testing_support::RunSmartRender(f.inputs, media.Path("out." + extension),
                                                             media.Path("reencoded." + extension), c.options);
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  ASSERT_EQ(run.reencode.exit_code, 0) << run.reencode.err;
  EXPECT_EQ(testing_support::CommandMessages(run.render.err),
            c.lpcm_note ? "varnello: " + f.cam1 + ": its LPCM sound is turned into AAC in " + run.out +
                              " (.mkv keeps it lossless)\n"
                        : "");
  // The pictures as every smart render has them, and the command's line unchanged.
  const SmartRenderCheck check = testing_support::CheckSmartRender(run, f.cam1, f.cam2, kPsnrFloor);
  EXPECT_EQ(check.frames, static_cast<int>(kSeconds * kFps));
  EXPECT_EQ(check.mismatched, 0) << check.Summary();
  EXPECT_EQ(check.time_problem, "");
  EXPECT_EQ(check.playback_errors, "");
  EXPECT_TRUE(check.share.printed) << run.render.out;

  const SoundPacketList own = SoundPacketsOf(f.cam1);
  const SoundPacketList out = SoundPacketsOf(run.out);
  // The camera's packets that start before the output ends.
  std::vector<std::string> own_shown;
  for (size_t p = 0; p < own.data.size(); ++p)
    if (own.starts[p] < kSeconds - 1e-9) own_shown.push_back(own.data[p]);
  const std::vector<int16_t> reference = DecodedSamples(run.reference);
  std::vector<int16_t> decoded = DecodedSamples(run.out);
  if (c.copied) {
    EXPECT_EQ(out.codec, own.codec);
    EXPECT_TRUE(out.data == own_shown) << out.data.size() << " packets against " << own_shown.size();
    // Matroska keeps AAC's priming packet before time 0, where a player
    // drops it by its time (this FFmpeg's muxer writes no codec delay for
    // AAC); MP4's edit list skips it for any decoder.
    if (extension == "mkv") {
      size_t primed = 0;
      while (primed < out.starts.size() && out.starts[primed] < 0) ++primed;
      EXPECT_EQ(primed, 1u);
      decoded.erase(decoded.begin(),
                    decoded.begin() + static_cast<std::ptrdiff_t>(std::min(decoded.size(), primed * out.frame_size)));
    }
    const std::vector<int16_t> own_decoded = DecodedSamples(f.cam1);
    ASSERT_FALSE(own_decoded.empty());
    EXPECT_TRUE(decoded == own_decoded) << decoded.size() << " samples against " << own_decoded.size();
  } else {
    EXPECT_FALSE(out.codec == own.codec && out.data == own_shown) << "clip1's packets were copied";
  }
  // Against the sound that --reencode places: the same start, the same
  // length to within a packet (1024 samples of AAC).
  ASSERT_GT(reference.size(), 4096u);
  EXPECT_LE(std::abs(static_cast<int64_t>(decoded.size()) - static_cast<int64_t>(reference.size())), 1024);
  EXPECT_EQ(BestLag(reference, decoded, 64), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, SmartRenderSound,
    ::testing::Values(SoundCase{"aac_in_mp4_into_mp4", kClosed, "mp4", true},
                      SoundCase{"aac_in_mp4_into_mkv", kClosed, "mkv", true},
                      SoundCase{"sound_0_2_s_after_the_picture", With(kClosed, [](Camera& c) { c.audio_start = 0.2; }),
                                "mp4", false},
                      SoundCase{"pcm_in_mov_into_mp4",
                                With(kClosed,
                                     [](Camera& c) {
                                       c.audio_codec = "pcm_s16le";
                                       c.extension = "mov";
                                     }),
                                "mp4",
                                false,
                                {},
                                true},
                      SoundCase{"audio_codec_asked_for", kClosed, "mkv", false, {"--audio", "pcm"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera's coded pictures in presentation order: the container's keyframes,
// and whether each is one that others may refer to (H.264's nal_ref_idc;
// HEVC's NAL unit types, the sub-layer non-reference ones being referred to
// by none in a stream of one temporal sub-layer, as x265 writes).
struct CodedFrame {
  bool keyframe = false;
  bool reference = false;
};
std::vector<CodedFrame> CodedFramesOf(const std::string& path) {
  testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  const bool hevc = opened.format->streams[opened.index]->codecpar->codec_id == AV_CODEC_ID_HEVC;
  std::vector<std::pair<int64_t, CodedFrame>> by_time;
  cli::libav::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(opened.format.get(), packet.get()) >= 0) {
    if (packet->stream_index == opened.index) {
      CodedFrame frame;
      frame.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      // The first slice's header byte, each NAL unit after its 4-byte length.
      for (int at = 0; at + 4 < packet->size;) {
        const uint8_t* unit = packet->data + at;
        const int length = (unit[0] << 24) | (unit[1] << 16) | (unit[2] << 8) | unit[3];
        if (hevc) {
          const int type = (unit[4] >> 1) & 0x3f;
          if (type < 32) {  // a slice
            frame.reference = type > 14 || type % 2 == 1;
            break;
          }
        } else {
          const int type = unit[4] & 0x1f;
          if (type == 1 || type == 5) {
            frame.reference = (unit[4] & 0x60) != 0;
            break;
          }
        }
        at += 4 + length;
      }
      by_time.emplace_back(packet->pts, frame);
    }
    av_packet_unref(packet.get());
  }
  std::sort(by_time.begin(), by_time.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CodedFrame> frames;
  for (const auto& timed : by_time) frames.push_back(timed.second);
  return frames;
}

// "varnello: decoded: PATH: 41 pictures decoded for 30 frames": the 41; -1 without the line.
int PicturesDecoded(const std::string& err, const std::string& path) {
  const std::string said = "varnello: decoded: " + path + ": ";
  const size_t at = err.find(said);
  int pictures = -1, frames = -1;
  if (at == std::string::npos ||
      std::sscanf(err.c_str() + at + said.size(), "%d pictures decoded for %d", &pictures, &frames) != 2)
    return -1;
  return pictures;
}

// Cameras with B-pyramids (half their pictures referred to by none), cut
// inside their GOPs: for each stretch it re-encodes, the render decodes the
// stretch's frames and, before them, only the pictures they may refer to:
// from the keyframe before the stretch (or from where that camera's previous
// stretch in the same GOP ended), those that other pictures refer to; the
// others are passed over, and nothing is decoded past a stretch.
struct DecodingCase {
  const char* name;
  Camera camera;  // both cameras'
};
void PrintTo(const DecodingCase& c, std::ostream* os) { *os << c.name; }

class SmartRenderDecoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(SmartRenderDecoding, DecodesOnlyTheReencodedFramesAndThePicturesTheyReferTo) {
  const Camera& pyramid = GetParam().camera;
  MediaFolder media;
  const Fixture f = WriteFixture(media, pyramid, pyramid, kThreeCuts);
  const int frames = static_cast<int>(kSeconds * kFps);
  setenv("VARNELLO_PLAN_REPORT", "1", 1);
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(f.inputs, media.Path("out.mp4"));
  unsetenv("VARNELLO_PLAN_REPORT");
  ASSERT_EQ(run.report.exit_code, 0) << run.report.err;
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  const std::vector<int> sources = testing_support::SourcesFromReport(run.report.out, frames);
  ASSERT_TRUE(CutsFit(Cuts::kInsideGops, CutsOf(run.report.out, frames))) << run.report.out;
  // The re-encoded frames: those not identical to the camera's own (both
  // cameras start with the output, frame for frame).
  const std::vector<std::string> output = testing_support::DecodedFrames(media.Path("out.mp4"));
  ASSERT_EQ(static_cast<int>(output.size()), frames);
  const std::string paths[2] = {f.cam1, f.cam2};
  int reencoded = 0;
  for (int camera = 0; camera < 2; ++camera) {
    SCOPED_TRACE(paths[camera]);
    const std::vector<std::string> own = testing_support::DecodedFrames(paths[camera]);
    const std::vector<CodedFrame> coded = CodedFramesOf(paths[camera]);
    ASSERT_EQ(static_cast<int>(own.size()), frames);
    ASSERT_EQ(static_cast<int>(coded.size()), frames);
    int passed_over = 0;
    for (const CodedFrame& frame : coded) passed_over += !frame.reference;
    ASSERT_GT(passed_over, frames / 3) << "the camera's B-pyramid is gone";
    int expected = 0, decoded_to = -1;  // the frame after the last stretch decoded
    std::string stretches;
    for (int n = 0; n < frames; ++n) {
      if (sources[static_cast<size_t>(n)] != camera + 1 ||
          output[static_cast<size_t>(n)] == own[static_cast<size_t>(n)])
        continue;
      int end = n + 1;
      while (end < frames && sources[static_cast<size_t>(end)] == camera + 1 &&
             output[static_cast<size_t>(end)] != own[static_cast<size_t>(end)])
        ++end;
      int from = n;
      while (from > 0 && !coded[static_cast<size_t>(from)].keyframe) --from;
      from = std::max(from, decoded_to);
      for (int k = from; k < n; ++k) expected += coded[static_cast<size_t>(k)].reference;
      expected += end - n;
      reencoded += end - n;
      stretches += " " + std::to_string(n) + "-" + std::to_string(end - 1);
      decoded_to = end;
      n = end - 1;
    }
    EXPECT_EQ(PicturesDecoded(run.render.err, paths[camera]), expected) << "stretches" << stretches << "\n"
                                                                        << run.render.err;
  }
  EXPECT_GT(reencoded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pyramids, SmartRenderDecoding,
    ::testing::Values(
        DecodingCase{"h264", With(kClosed,
                                  [](Camera& c) {
                                    c.params =
                                        "keyint=12:min-keyint=12:scenecut=0:bframes=3:b-adapt=0:b-pyramid=normal";
                                  })},
        DecodingCase{"hevc", With(kHevc,
                                  [](Camera& c) {
                                    c.params =
                                        "log-level=none:keyint=12:min-keyint=12:scenecut=0:bframes=3:b-adapt=0:"
                                        "b-pyramid=1:open-gop=0";
                                  })}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
