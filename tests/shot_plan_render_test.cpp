// The shots a render shows once the filter has chosen: cameras placed apart
// and of different lengths under --pad show no black where one has a picture,
// smart rendering still copies most frames, every camera decodes ahead
// exactly what is shown; and the report says which of the filter's switches
// it passed over and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 240;  // kTwoPauseSpeech's 9.6 s at 25 fps

std::string WriteCamera(const MediaFolder& media, const std::string& name, int camera, int frames) {
  testing_support::EncodedCamera cam = testing_support::ConstantRate(frames, 25, 1);
  cam.camera = camera;
  cam.keyframe_interval = 25;
  cam.encoder_options = {{"x264-params", "keyint=25:min-keyint=25:scenecut=0:bframes=2:open-gop=0"}};
  cam.audio_codec = "";
  const std::string path = media.Path(name);
  testing_support::WriteEncodedCamera(path, cam);
  return path;
}

// "PATH: P frames planned, F decoded ahead, N off the plan": the camera's
// reads went as planned; `read`: whether it was read at all (a camera copied
// whole is not).
void ExpectEveryReadPlanned(const std::string& err, const std::string& camera, bool read) {
  SCOPED_TRACE(camera);
  const std::string said = "varnello: plan: " + camera + ": ";
  const size_t at = err.find(said);
  ASSERT_EQ(at != std::string::npos, read) << err;
  if (!read) return;
  int planned = -1, ahead = -1, off = -1;
  ASSERT_EQ(std::sscanf(err.c_str() + at + said.size(), "%d frames planned, %d decoded ahead, %d off the plan",
                        &planned, &ahead, &off),
            3)
      << err;
  EXPECT_EQ(ahead, planned);
  EXPECT_EQ(off, 0);
}

bool Black(const std::string& picture) {
  const size_t luma = 160 * 120;
  return picture.size() >= luma && std::all_of(picture.begin(), picture.begin() + luma, [](char y) { return y == 16; });
}

struct PaddedCase {
  const char* name;
  std::vector<std::string> render_options;
  bool copies;
};
std::ostream& operator<<(std::ostream& out, const PaddedCase& c) { return out << c.name; }

class PaddedShots : public testing::TestWithParam<PaddedCase> {};

// clip2 starts 0.4 s after clip1 and ends at 6 s, while the filter shows it
// from 2.96 s to 7.36 s: it is shown until it ends, clip1 after, and the
// filter's switch back to clip1, after clip2's end, is passed over.
TEST_P(PaddedShots, ShowNoBlackWhereACameraHasAPicture) {
  const PaddedCase& c = GetParam();
  MediaFolder media;
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, kFrames);
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, 140);
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, testing_support::kTwoPauseSpeech, kFrames / 25.0);
  const std::vector<std::string> inputs = {cam1, cam2, "-c", speech, "--offset2", "0.4", "--pad", "-q"};
  const std::string out = media.Path("out.mkv");
  setenv("VARNELLO_PLAN_REPORT", "1", 1);
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out, c.render_options);
  unsetenv("VARNELLO_PLAN_REPORT");
  ASSERT_EQ(run.report.exit_code, 0) << run.report.err;
  ASSERT_EQ(run.render.exit_code, 0) << run.render.err;
  EXPECT_NE(run.report.out.find("\"passed_over\": [{\"frame\": 184, \"reason\": \"no picture\"}]"), std::string::npos)
      << run.report.out;

  std::vector<int> expected(kFrames, 1);
  std::fill(expected.begin() + 74, expected.begin() + 150, 2);
  EXPECT_EQ(testing_support::SourcesFromReport(run.report.out, kFrames), expected);
  EXPECT_EQ(testing_support::CamerasOf(out), expected);
  const std::vector<std::string> pictures = testing_support::DecodedPicturesOf(out).frames;
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), Black), 0);

  // clip1 is copied whole: its shots start on keyframes.
  ExpectEveryReadPlanned(run.render.err, cam1, !c.copies);
  ExpectEveryReadPlanned(run.render.err, cam2, true);
  EXPECT_EQ(run.render.err.find("off the plan and decoded on request"), std::string::npos) << run.render.err;
  const testing_support::CopiedShare share = testing_support::CopiedShareOf(run.render.out);
  std::cout << "[ rendered ] " << run.render.out;
  EXPECT_EQ(share.printed, c.copies) << run.render.out << run.render.err;
  if (c.copies) {
    EXPECT_GE(share.percent, 80) << run.render.out;
    EXPECT_EQ(share.cuts, 2) << run.render.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Renders, PaddedShots,
                         testing::Values(PaddedCase{"smart", {}, true},
                                         PaddedCase{"reencode", {"--reencode", "--preset", "ultrafast"}, false}),
                         [](const testing::TestParamInfo<PaddedCase>& info) { return std::string(info.param.name); });

// A control with pictures two frames longer than both cameras pads both:
// the last two frames are black, encoded, and the rest still copied.
TEST(PaddedShots, BlackWhereNeitherCameraHasAPictureIsEncodedBesideTheCopies) {
  MediaFolder media;
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, kFrames);
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, kFrames);
  testing_support::EncodedCamera control = testing_support::ConstantRate(kFrames + 2, 25, 1);
  control.speech = testing_support::kTwoPauseSpeech;
  const std::string control_path = media.Path("control.mkv");
  testing_support::WriteEncodedCamera(control_path, control);
  const std::string out = media.Path("out.mkv");
  const CommandResult r = RunVarnello({"render", cam1, cam2, "-c", control_path, "-q", "-o", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const testing_support::CopiedShare share = testing_support::CopiedShareOf(r.out);
  ASSERT_TRUE(share.printed) << r.out << r.err;
  EXPECT_GE(share.percent, 80) << r.out;
  const std::vector<std::string> pictures = testing_support::DecodedPicturesOf(out).frames;
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames + 2));
  for (size_t n = 0; n < pictures.size(); ++n) EXPECT_EQ(Black(pictures[n]), n >= kFrames) << "frame " << n;
}

// The switch points of a JSON report, as written.
std::vector<int> SwitchPointsOf(const std::string& json) {
  std::vector<int> points;
  const std::string key = "\"switch_points\": [";
  size_t at = json.find(key);
  if (at == std::string::npos) return points;
  for (at += key.size(); json[at] != ']';) {
    size_t used = 0;
    points.push_back(std::stoi(json.substr(at), &used));
    at += used;
    if (json[at] == ',') at += 2;
  }
  return points;
}

class ShotReport : public testing::Test {
 protected:
  void SetUp() override {
    // Both cameras hear the speech; the control is clip1's sound.
    for (const int camera : {1, 2}) {
      testing_support::EncodedCamera file = testing_support::ConstantRate(kFrames, 25, 1);
      file.camera = camera;
      file.speech = kSpeech;
      cams[camera - 1] = media.Path("cam" + std::to_string(camera) + ".mkv");
      testing_support::WriteEncodedCamera(cams[camera - 1], file);
    }
  }
  CommandResult Report(const std::vector<std::string>& tuning) const {
    std::vector<std::string> args = {"report", "--format", "json", cams[0], cams[1], "-q"};
    args.insert(args.end(), tuning.begin(), tuning.end());
    return RunVarnello(args);
  }
  // Quiet for 2.4 s before the first word; later, two pauses 0.9 s apart.
  const std::vector<generated::Segment> kSpeech = {{2.4, false}, {1.6, true}, {0.8, false}, {0.1, true},
                                                   {0.8, false}, {1.5, true}, {2.4, false}};
  MediaFolder media;
  std::string cams[2];
};

TEST_F(ShotReport, SaysWhichSwitchesArePassedOverAndWhy) {
  const CommandResult every = Report({"--psec", "0.6", "--min-shot", "0"});
  ASSERT_EQ(every.exit_code, 0) << every.err;
  // Every switch of the filter but the one in the quiet before the first word (frame 60).
  const std::string lead_in = "\"passed_over\": [{\"frame\": ";
  const size_t at = every.out.find(lead_in);
  ASSERT_NE(at, std::string::npos) << every.out;
  EXPECT_LT(std::stoi(every.out.substr(at + lead_in.size())), 60) << every.out;
  EXPECT_NE(every.out.find("\"reason\": \"lead-in\"}]"), std::string::npos) << every.out;
  const std::vector<int> filter = SwitchPointsOf(every.out);
  ASSERT_GE(filter.size(), 3u) << every.out;
  ASSERT_LT(filter[1] - filter[0], 25) << every.out;

  // The default shortest shot, 1 s: the second of those ends a shot 0.9 s long.
  const CommandResult shortest = Report({"--psec", "0.6"});
  ASSERT_EQ(shortest.exit_code, 0) << shortest.err;
  EXPECT_NE(shortest.out.find("{\"frame\": " + std::to_string(filter[1]) + ", \"reason\": \"min-shot\"}"),
            std::string::npos)
      << shortest.out;
  const std::vector<int> taken = SwitchPointsOf(shortest.out);
  EXPECT_EQ(taken, (std::vector<int>{filter[0], filter[2]})) << shortest.out;

  // The render shows those shots, its cameras reading only what it shows.
  const std::string out = media.Path("out.mkv");
  setenv("VARNELLO_PLAN_REPORT", "1", 1);
  const CommandResult render = RunVarnello({"render", cams[0], cams[1], "-q", "--psec", "0.6", "-o", out});
  unsetenv("VARNELLO_PLAN_REPORT");
  ASSERT_EQ(render.exit_code, 0) << render.err;
  EXPECT_EQ(testing_support::CamerasOf(out), testing_support::SourcesFromReport(shortest.out, kFrames));
  ExpectEveryReadPlanned(render.err, cams[1], true);
  EXPECT_EQ(render.err.find("off the plan and decoded on request"), std::string::npos) << render.err;

  // An export cuts where the report does: one event a shot.
  const CommandResult edl = RunVarnello({"report", cams[0], cams[1], "-q", "--psec", "0.6", "--format", "edl"});
  ASSERT_EQ(edl.exit_code, 0) << edl.err;
  EXPECT_NE(edl.out.find("\n003  "), std::string::npos) << edl.out;
  EXPECT_EQ(edl.out.find("\n004  "), std::string::npos) << edl.out;

  const CommandResult text = RunVarnello({"report", cams[0], cams[1], "-q", "--psec", "0.6"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("passed over 2 of the filter's switches: 1 lead-in, 1 min-shot\n"), std::string::npos)
      << text.out;

  const CommandResult negative = Report({"--min-shot", "-1"});
  EXPECT_EQ(negative.exit_code, 2);
  EXPECT_NE(negative.err.find("-1 is a negative length"), std::string::npos) << negative.err;
}

}  // namespace
