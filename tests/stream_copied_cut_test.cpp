// A camera file cut by stream copy (ffmpeg -ss S -t T -c copy) keeps its
// rate: an MP4 cut decodes pictures from the keyframe before the cut that
// its edit list hides, and a cut of B-frames drops some of those before its
// end, leaving gaps. The command reads the cut at the camera's 25 fps, says
// nothing of a variable rate, and every picture that the cut shows reaches
// the output at its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kWidth = 64, kHeight = 48;

struct CutCase {
  const char* name;
  const char* extension;  // of the camera and of its cut
  int b_frames;
  const char* from;  // -ss
  const char* length;  // -t
  bool gaps;  // the cut leaves pictures out before its end
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class StreamCopiedCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(StreamCopiedCut, IsReadAtTheCamerasRateWithEveryPictureAtItsTime) {
  const CutCase& c = GetParam();
  MediaFolder media;
  testing_support::EncodedCamera camera = testing_support::ConstantRate(200, 25, 1);  // 8 s
  camera.width = kWidth;
  camera.height = kHeight;
  camera.audio_codec = "";
  camera.encoder_options = {
      {"x264-params", "bframes=" + std::to_string(c.b_frames) + ":b-adapt=0:scenecut=0"}};
  const std::string whole = media.Path(std::string("camera.") + c.extension);
  const std::string cut = media.Path(std::string("cut.") + c.extension);
  testing_support::WriteEncodedCamera(whole, camera);
  const std::string ffmpeg = std::string("ffmpeg -nostdin -v error -y -ss ") + c.from + " -t " + c.length +
                             " -i " + whole + " -c copy " + cut;
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, testing_support::kTwoPauseSpeech, 6);

  // What the cut shows, as libav decodes it: each picture's time in 25ths of a second from the first.
  const testing_support::DecodedPictures pictures = testing_support::DecodedPicturesOf(cut);
  ASSERT_GE(pictures.frames.size(), 50u);
  std::vector<int64_t> slots;  // frame periods from the first picture
  for (int64_t t : pictures.times) {
    const int64_t ticks25 = (t - pictures.times.front()) * pictures.time_base.num * 25;
    ASSERT_EQ(ticks25 % pictures.time_base.den, 0) << "a picture off the 25 fps grid";
    slots.push_back(ticks25 / pictures.time_base.den);
  }
  ASSERT_TRUE(std::is_sorted(slots.begin(), slots.end()));
  const int frames = static_cast<int>(slots.back()) + 1;
  EXPECT_EQ(frames > static_cast<int>(slots.size()), c.gaps) << "the fixture's gaps";

  const std::vector<std::string> inputs = {cut, cut, "-c", speech, "--trim", "-q"};
  const std::string out = media.Path("out.y4m");
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out);
  ASSERT_EQ(run.report.exit_code, 0) << run.report.err;
  EXPECT_NE(run.report.out.find("\"fps\": [25, 1]"), std::string::npos) << run.report.out;
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  EXPECT_EQ(testing_support::CommandMessages(run.render.err), "");  // no variable-rate note
  const CommandResult fcpxml = RunVarnello({"report", cut, cut, "-c", speech, "--trim", "-q", "-o",
                                            media.Path("cut.fcpxml")});
  ASSERT_EQ(fcpxml.exit_code, 0) << fcpxml.err;
  std::ifstream project(media.Path("cut.fcpxml"));
  const std::string xml{std::istreambuf_iterator<char>(project), {}};
  int durations = 0;
  for (size_t at = xml.find("frameDuration=\""); at != std::string::npos; at = xml.find("frameDuration=\"", at + 1)) {
    EXPECT_EQ(xml.compare(at, 21, "frameDuration=\"1/25s\""), 0) << xml.substr(at, 40);
    ++durations;
  }
  EXPECT_GE(durations, 1) << xml;

  // Output frame n shows the picture on screen n 25ths of a second after the first.
  const std::vector<std::string> output = testing_support::Yuv4mpegFrames(out, kWidth, kHeight);
  ASSERT_EQ(output.size(), static_cast<size_t>(frames));
  std::set<size_t> shown;
  int wrong = 0;
  for (int n = 0; n < frames; ++n) {
    const size_t on_screen =
        static_cast<size_t>(std::upper_bound(slots.begin(), slots.end(), n) - slots.begin() - 1);
    shown.insert(on_screen);
    if (output[static_cast<size_t>(n)] != pictures.frames[on_screen] && wrong++ < 5)
      ADD_FAILURE() << "output frame " << n << " is not picture " << on_screen << " of the cut";
  }
  EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
  EXPECT_EQ(shown.size(), pictures.frames.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, StreamCopiedCut,
    ::testing::Values(CutCase{"mp4_b3_from_2_3_for_4", "mp4", 3, "2.3", "4", true},
                      CutCase{"mp4_b3_from_2_3_for_3_3", "mp4", 3, "2.3", "3.3", true},
                      CutCase{"mp4_b3_from_1_3_for_4", "mp4", 3, "1.3", "4", true},
                      CutCase{"mp4_b0_from_3_14_for_4", "mp4", 0, "3.14", "4", false},
                      CutCase{"mkv_b3_from_2_3_for_3_3", "mkv", 3, "2.3", "3.3", true},
                      CutCase{"mkv_b3_from_1_3_for_4", "mkv", 3, "1.3", "4", true},
                      CutCase{"mkv_b3_from_3_14_for_4", "mkv", 3, "3.14", "4", true},
                      CutCase{"mkv_b0_from_2_3_for_4", "mkv", 0, "2.3", "4", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
