// The shoot the command is for: two cameras started a few seconds apart
// and a lavalier recorder started before both, each stamped with the time
// of day it started (drop-frame timecodes at 29.97, a Broadcast Wave time
// reference), the cameras anamorphic with LPCM sound, of different lengths.
// The stamps place the inputs and --sync refines them; the render carries
// the recorder's sound, shows no black where a camera has a picture, copies
// most frames and keeps clip1's timecode and pixel shape, whether copied or
// re-encoded.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "probe/file_timecode.h"
#include "probe/media_probe.h"
#include "probe/timecode_clock.h"
#include "tests/support/broadcast_wave.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;

// The conversation on the recorder's clock: a lead-in, then turns with
// pauses of different lengths, so that only the true offsets match.
const std::vector<generated::Segment> kConversation = {{3.0, false}, {3.0, true}, {2.4, false}, {2.6, true},
                                                       {2.5, false}, {3.2, true}, {2.4, false}, {2.8, true},
                                                       {2.6, false}, {3.0, true}, {1.0, false}};
constexpr double kRecorderSeconds = 28;
constexpr double kClip1Start = 2.0;                        // on the recorder's clock
constexpr double kClip2Start = 2.0 + 96 * 1001 / 30000.0;  // 96 frames after clip1
constexpr int kClip1Frames = 600, kClip2Frames = 560;

EncodedCamera Camera(int camera, int frames, const std::string& timecode, double speech_from) {
  EncodedCamera cam = testing_support::ConstantRate(frames, 30000, 1001);
  cam.camera = camera;
  cam.width = 160;
  cam.height = 120;
  cam.sample_aspect_num = 4;  // 160x120 shown as 16:9
  cam.sample_aspect_den = 3;
  cam.timecode = timecode;
  cam.keyframe_interval = 12;
  cam.encoder_options = {{"x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=2:open-gop=0"}};
  cam.audio_codec = "pcm_s16le";
  cam.channels = 2;
  cam.speech = kConversation;
  cam.speech_from = speech_from;
  return cam;
}

class InterviewShoot : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteEncodedCamera(media->Path("cam1.mov"), Camera(1, kClip1Frames, "10:00:02;00", kClip1Start));
    testing_support::WriteEncodedCamera(media->Path("cam2.mov"), Camera(2, kClip2Frames, "10:00:05;06", kClip2Start));
    testing_support::WriteSpeechWav(media->Path("lav.wav"), kConversation, kRecorderSeconds);
    testing_support::AddTimeReference(media->Path("lav.wav"), 10 * 3600 * uint64_t{48000});
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* InterviewShoot::media = nullptr;

bool Black(const std::string& picture) {
  const size_t luma = 160 * 120;
  return std::all_of(picture.begin(), picture.begin() + luma, [](char y) { return y == 16; });
}

TEST_P(InterviewShoot, RendersTheRecordersSoundPlacedByTheStampsWithoutBlack) {
  const bool reencode = GetParam();
  const std::vector<std::string> inputs = {
      media->Path("cam1.mov"), media->Path("cam2.mov"), "-c", media->Path("lav.wav"), "--sync", "--pad"};
  const std::string out = media->Path(reencode ? "reencoded.mov" : "copied.mov");
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(
      inputs, out,
      reencode ? std::vector<std::string>{"--reencode", "--preset", "ultrafast"} : std::vector<std::string>{});
  ASSERT_EQ(run.report.exit_code, 0) << run.report.err;
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  std::cout << "[ rendered ] " << run.render.out << run.render.err;

  // The stamps place both; the sound refines them to where they started.
  EXPECT_NE(run.render.err.find("varnello: clip2 placed 3.203 s after clip1 by timecode"), std::string::npos)
      << run.render.err;
  EXPECT_NE(run.render.err.find("varnello: the control placed 2.000 s before clip1 by time reference"),
            std::string::npos)
      << run.render.err;
  EXPECT_NE(run.render.err.find("varnello: --sync: clip2 starts 3.203 s after clip1"), std::string::npos)
      << run.render.err;
  EXPECT_NE(run.render.err.find("varnello: --sync: the control starts 2.000 s before clip1"), std::string::npos)
      << run.render.err;
  EXPECT_EQ(run.render.err.find("warning"), std::string::npos) << run.render.err;

  // The recorder's sound, mono as it was recorded, not the cameras' stereo.
  EXPECT_NE(run.render.out.find("sound: control " + media->Path("lav.wav") + " from -2.000 s"), std::string::npos)
      << run.render.out;
  EXPECT_EQ(testing_support::DecodedSoundOf(out).channels, 1);

  // Every frame the report's camera, none black: clip2 is shown only once it has started.
  const std::vector<int> expected = testing_support::SourcesFromReport(run.report.out, kClip1Frames);
  ASSERT_EQ(std::count(expected.begin(), expected.begin() + 97, 2), 0) << run.report.out;
  ASSERT_GE(std::count(expected.begin(), expected.end(), 2), 100) << run.report.out;
  EXPECT_EQ(testing_support::CamerasOf(out), expected);
  const std::vector<std::string> pictures = testing_support::DecodedPicturesOf(out).frames;
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kClip1Frames));
  EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), Black), 0);

  const testing_support::CopiedShare share = testing_support::CopiedShareOf(run.render.out);
  EXPECT_EQ(share.printed, !reencode) << run.render.out;
  if (!reencode) {
    EXPECT_GE(share.percent, 90) << run.render.out;
  }

  // clip1's timecode and pixel shape.
  const std::optional<cli::probe::FileTimecode> timecode = cli::probe::ReadContainerStamps(out).timecode;
  ASSERT_TRUE(timecode.has_value());
  EXPECT_EQ(cli::probe::TimecodeText(*timecode), "10:00:02;00");
  const testing_support::OpenedStream video = testing_support::OpenBestStream(out, AVMEDIA_TYPE_VIDEO);
  const AVRational sar = av_guess_sample_aspect_ratio(video.format.get(), video.format->streams[video.index], nullptr);
  EXPECT_EQ(sar.num * 3, sar.den * 4) << sar.num << ":" << sar.den;
}

INSTANTIATE_TEST_SUITE_P(Renders, InterviewShoot, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "reencode" : "smart"; });

}  // namespace
