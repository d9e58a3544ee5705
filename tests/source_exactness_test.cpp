// Every frame that a render hands on is the frame that single-threaded
// decoding gives at that position, for each codec that cameras and editors
// write: a short pair is rendered and each output frame compared with the
// expected camera's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "cli/ffms_clip.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 100;  // 4 s at 25 fps
constexpr int kWidth = 320, kHeight = 240;

// Two pauses long enough for --psec 0.6: clip2 is shown between them.
const std::vector<frameserver::Segment> kSpeech = {
    {1.0, true}, {0.9, false}, {0.8, true}, {0.9, false}, {0.4, true}};

struct CodecCase {
  const char* name;
  std::string encoder, pixel_format, extension;
};
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// The frames of a file as single-threaded decoding gives them, read in order
// (no seeking), as YV12 bytes plane after plane.
std::vector<std::string> ReferenceFrames(const std::string& path) {
  frameserver::ScriptEnvironment env;
  cli::SourceOptions options;
  options.pixel_type = CS_YV12;
  options.read_audio = false;
  PClip clip(new cli::FfmsClip(path, options));  // not sequential: one thread
  std::vector<std::string> frames;
  for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n) {
    const PVideoFrame frame = clip->GetFrame(n, &env);
    std::string bytes;
    for (int p = 0; p < frame->plane_count(); ++p) {
      const frameserver::PlaneLayout& layout = frame->layout(p);
      for (int y = 0; y < layout.height; ++y)
        bytes.append(reinterpret_cast<const char*>(frame->data(p) + y * layout.pitch),
                     static_cast<size_t>(layout.row_size));
    }
    frames.push_back(std::move(bytes));
  }
  return frames;
}

// The pictures of a YUV4MPEG2 file of 4:2:0 frames.
std::vector<std::string> Yuv4mpegFrames(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  std::vector<std::string> frames;
  std::string marker;
  while (std::getline(in, marker)) {
    std::string picture(size, '\0');
    if (!in.read(picture.data(), static_cast<std::streamsize>(size))) break;
    frames.push_back(std::move(picture));
  }
  return frames;
}

// The source (1 or 2) of every output frame, from the report's switch points.
std::vector<int> SourcesFromReport(const std::string& json, int frames) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(json, match, std::regex("\"switch_points\": \\[([0-9, ]*)\\]"))) << json;
  std::vector<int> points;
  const std::string list = match[1];
  const std::regex number("[0-9]+");
  for (std::sregex_iterator i(list.begin(), list.end(), number), end; i != end; ++i)
    points.push_back(std::stoi(i->str()));
  std::vector<int> sources(static_cast<size_t>(frames), 1);
  for (int n = 0, source = 1, next = 0; n < frames; ++n) {
    while (next < static_cast<int>(points.size()) && points[static_cast<size_t>(next)] <= n) source = 3 - source, ++next;
    sources[static_cast<size_t>(n)] = source;
  }
  return sources;
}

class SourceExactness : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SourceExactness, EveryOutputFrameIsTheSingleThreadedFrame) {
  const CodecCase& c = GetParam();
  MediaFolder media;
  std::string cams[2];
  for (int camera = 1; camera <= 2; ++camera) {
    EncodedCamera cam = testing_support::ConstantRate(kFrames, 25, 1);
    cam.camera = camera;
    cam.codec = c.encoder;
    cam.pixel_format = c.pixel_format;
    cam.width = kWidth;
    cam.height = kHeight;
    cam.audio_codec = "";
    cams[camera - 1] = media.Path("cam" + std::to_string(camera) + "." + c.extension);
    testing_support::WriteEncodedCamera(cams[camera - 1], cam);
  }
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, kSpeech, kFrames / 25.0);
  const std::vector<std::string> inputs = {cams[0], cams[1], "-c", speech, "--psec", "0.6", "-q"};

  std::vector<std::string> report = {"report", "--format", "json"};
  report.insert(report.end(), inputs.begin(), inputs.end());
  const CommandResult switches = RunVarnello(report);
  ASSERT_EQ(switches.exit_code, 0) << switches.err;
  const std::vector<int> sources = SourcesFromReport(switches.out, kFrames);
  ASSERT_NE(std::count(sources.begin(), sources.end(), 2), 0) << switches.out;

  const std::string out = media.Path("out.y4m");
  std::vector<std::string> render = {"render", "-o", out};
  render.insert(render.end(), inputs.begin(), inputs.end());
  const CommandResult r = RunVarnello(render);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::vector<std::string> expected[2] = {ReferenceFrames(cams[0]), ReferenceFrames(cams[1])};
  const std::vector<std::string> output = Yuv4mpegFrames(out, kWidth, kHeight);
  ASSERT_EQ(output.size(), static_cast<size_t>(kFrames));
  int wrong = 0;
  for (int n = 0; n < kFrames; ++n) {
    const int source = sources[static_cast<size_t>(n)];
    const std::vector<std::string>& camera = expected[source - 1];
    ASSERT_LT(static_cast<size_t>(n), camera.size());
    if (output[static_cast<size_t>(n)] != camera[static_cast<size_t>(n)]) {
      if (wrong++ < 5) ADD_FAILURE() << "frame " << n << " is not frame " << n << " of clip" << source;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << kFrames << " frames";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, SourceExactness,
    ::testing::Values(CodecCase{"h264", "libx264", "yuv420p", "mkv"},
                      CodecCase{"hevc_10bit", "libx265", "yuv420p10le", "mkv"},
                      CodecCase{"vp9", "libvpx-vp9", "yuv420p", "webm"},
                      CodecCase{"av1", "libsvtav1", "yuv420p", "mp4"},
                      CodecCase{"mpeg2", "mpeg2video", "yuv420p", "mkv"},
                      CodecCase{"mjpeg", "mjpeg", "yuvj420p", "mkv"},
                      CodecCase{"prores", "prores_ks", "yuv422p10le", "mov"},
                      CodecCase{"ffv1", "ffv1", "yuv420p", "mkv"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
