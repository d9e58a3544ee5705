// Every frame that a render hands on is the frame that single-threaded
// decoding gives at that position, for each codec that cameras and editors
// write: a short pair is rendered and each output frame compared with the
// expected camera's.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Tied to kSpeech, whose segments add up to 1.0 + 0.9 + 0.8 + 0.9 + 0.4 = 4.0 s, the same as 100
// frames at 25 fps. Change both together.
constexpr int kFrames = 100;  // 4 s at 25 fps
constexpr int kWidth = 320, kHeight = 240;

// Two pauses long enough for --psec 0.6: clip2 is shown between them.
const std::vector<generated::Segment> kSpeech = {
    {1.0, true}, {0.9, false}, {0.8, true}, {0.9, false}, {0.4, true}};

struct CodecCase {
  const char* name;
  // The encoder and pixel format go to the camera writer as they are; the extension ends the
  // file's name.
  std::string encoder, pixel_format, extension;
};
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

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
    // The cameras carry no sound, so the switches are driven by speech.wav, given with -c below.
    cam.audio_codec = "";
    // Cameras count from 1 and the array from 0: camera 2 is cams[1].
    cams[camera - 1] = media.Path("cam" + std::to_string(camera) + "." + c.extension);
    testing_support::WriteEncodedCamera(cams[camera - 1], cam);
  }
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, kSpeech, kFrames / 25.0);
  const std::vector<std::string> inputs = {cams[0], cams[1], "-c", speech, "--psec", "0.6", "-q"};

  // Y4M holds uncompressed pictures, so the output can be compared exactly, with no encoder's loss
  // in between.
  const std::string out = media.Path("out.y4m");
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out);
  const CommandResult& switches = run.report;
  ASSERT_EQ(switches.exit_code, 0) << switches.err;
  // One entry for each output frame, 1 or 2, taken from the report. It decides which camera each
  // rendered frame is held against, so the report and the render must agree on the switches.
  const std::vector<int> sources = testing_support::SourcesFromReport(switches.out, kFrames);
  // Without a frame from clip2 the loop would check clip1 alone and never cross a switch.
  ASSERT_NE(std::count(sources.begin(), sources.end(), 2), 0) << switches.out;
  const CommandResult& r = run.render;
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // In the camera's own format, which the output keeps (10 bits, 4:2:2).
  const std::vector<std::string> expected[2] = {testing_support::DecodedPicturesOf(cams[0]).frames,
                                                testing_support::DecodedPicturesOf(cams[1]).frames};
  const std::vector<std::string> output = testing_support::DecodedPicturesOf(out).frames;
  // The loop below indexes output up to kFrames, so a short render has to stop the test here.
  ASSERT_EQ(output.size(), static_cast<size_t>(kFrames));
  int wrong = 0;
  for (int n = 0; n < kFrames; ++n) {
    const int source = sources[static_cast<size_t>(n)];
    // Frame n is looked up at the same n in either camera, as no offset is given. If sources[40]
    // is 2, output[40] must equal expected[1][40].
    const std::vector<std::string>& camera = expected[source - 1];
    ASSERT_LT(static_cast<size_t>(n), camera.size());
    if (output[static_cast<size_t>(n)] != camera[static_cast<size_t>(n)]) {
      // Only the first five mismatches are listed, but the increment runs for every one, so the
      // total below is complete.
      if (wrong++ < 5) ADD_FAILURE() << "frame " << n << " is not frame " << n << " of clip" << source;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << kFrames << " frames";
}

// Each name becomes part of a test's name, so it may hold only letters, digits and underscores, as
// in hevc_10bit.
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
