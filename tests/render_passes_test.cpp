// A render's two passes over one filter: the first scans the control once
// while the cameras only record what is asked of them; the second asks the
// same filter for every frame again, reads the control no more, and each
// camera's file decodes ahead exactly what it recorded. A request off that
// plan is decoded as asked and counted, and the plan goes on after it.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generic_video_filter.h"
#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"
#include "timeline/render_passes.h"

namespace {

using testing_support::MediaFolder;

// Passes the control through and counts its audio reads, as the render's
// ProgressClip sees them.
class CountedControl : public GenericVideoFilter {
 public:
  explicit CountedControl(PClip control) : GenericVideoFilter(control) {}
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    ++reads_;
    child->GetAudio(buf, start, count, env);
  }
  int reads() const { return reads_; }

 private:
  int reads_ = 0;
};

// Two cameras of 10 s and speech with two pauses: with the defaults clip2 is shown from frame 74 to 183.
class RenderPasses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 250);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 250);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), testing_support::kTwoPauseSpeech, 10);
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* RenderPasses::media = nullptr;

TEST_F(RenderPasses, OneScanOfTheControlAndEveryCameraFrameDecodedAhead) {
  const struct {
    const char* name;
    cli::analysis::ThresholdChoice threshold;
    int control_passes;  // "auto" measures the floor before the scan
    bool defaults;
  } cases[] = {
      {"default plevel", {}, 1, true},
      {"auto", {cli::analysis::ThresholdChoice::Kind::kAuto}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto passes = std::make_shared<cli::timeline::RenderPasses>();
    cli::timeline::InputOptions options;
    options.clip1 = media->Path("cam1.mkv");
    options.clip2 = media->Path("cam2.mkv");
    options.control = media->Path("speech.wav");
    options.clip1_sound = true;
    options.in_order = true;
    options.passes = passes;
    frameserver::ScriptEnvironment env;
    env.LoadPlugin(VARNELLO_MODULE_PATH);
    const cli::timeline::Inputs inputs = cli::timeline::OpenInputs(options);
    auto* counted = new CountedControl(inputs.control);
    const PClip control(counted);

    const cli::analysis::Analysis analysis =
        cli::analysis::AnalyseOver(env, inputs.clip1, inputs.clip2, control, {}, c.threshold, false);
    // One read a window, frame 0's excepted, per pass over the control.
    const int windows = control->GetVideoInfo().num_frames - 1;
    EXPECT_EQ(counted->reads(), c.control_passes * windows);
    passes->EndRecording();

    const VideoInfo& vi = analysis.filter->GetVideoInfo();
    ASSERT_EQ(vi.num_frames, 250);
    std::vector<uint8_t> samples;
    int shown[2] = {0, 0};
    for (int n = 0; n < vi.num_frames; ++n) {
      const PVideoFrame frame = analysis.filter->GetFrame(n, &env);
      const int camera = testing_support::CameraOf(*frame.get());
      if (c.defaults) {
        EXPECT_EQ(camera, testing_support::CameraWithTwoPauseSpeech(n)) << n;
      }
      EXPECT_EQ(camera, analysis.sources[static_cast<size_t>(n)]) << n;  // as the first pass decided
      ++shown[camera - 1];
      const int64_t start = vi.AudioSamplesFromFrames(n), count = vi.AudioSamplesFromFrames(n + 1) - start;
      samples.resize(static_cast<size_t>(count * vi.nchannels * vi.BytesPerChannelSample()));
      analysis.filter->GetAudio(samples.data(), start, count, &env);
    }
    EXPECT_EQ(counted->reads(), c.control_passes * windows);  // the switch points were kept

    // Each camera's shown frames decoded ahead, none asked for off the plan.
    if (c.defaults) {
      EXPECT_EQ(shown[1], 110);
    }
    const std::string read[2] = {std::to_string(shown[0]), std::to_string(shown[1])};
    EXPECT_EQ(passes->PlanReport(),
              (std::vector<std::string>{
                  options.clip1 + ": " + read[0] + " frames planned, " + read[0] + " decoded ahead, 0 off the plan",
                  options.clip2 + ": " + read[1] + " frames planned, " + read[1] + " decoded ahead, 0 off the plan"}));
    EXPECT_TRUE(passes->OffPlanWarnings().empty());
  }
}

// A frame's pictures, plane after plane, row by row.
std::string PictureOf(const VideoFrame& frame) {
  std::string bytes;
  for (int p = 0; p < frame.plane_count(); ++p) {
    const frameserver::PlaneLayout& layout = frame.layout(p);
    for (int y = 0; y < layout.height; ++y)
      bytes.append(reinterpret_cast<const char*>(frame.data(p)) + static_cast<size_t>(y) * layout.pitch,
                   static_cast<size_t>(layout.row_size));
  }
  return bytes;
}

std::vector<int> Frames(int from, int to) {
  std::vector<int> frames(static_cast<size_t>(to - from));
  std::iota(frames.begin(), frames.end(), from);
  return frames;
}

std::vector<int> Joined(std::vector<int> first, const std::vector<int>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

TEST_F(RenderPasses, AFrameOffThePlanIsDecodedCountedAndThePlanGoesOn) {
  const struct {
    const char* name;
    std::vector<int> plan, asked;
    int from_plan, off_plan;
  } cases[] = {
      {"followed", Frames(0, 20), Frames(0, 20), 20, 0},
      {"repeats followed", {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2}, 6, 0},
      // Frame 10 is asked for before 5 to 9: the plan goes on after it.
      {"planned frames skipped", Frames(0, 20), Joined(Frames(0, 5), Frames(10, 20)), 14, 1},
      // Frame 30 is not planned: the plan goes on where it stood.
      {"a frame asked for besides", Frames(0, 10), Joined({0, 1, 2, 30}, Frames(3, 10)), 10, 1},
      {"a frame asked for again", Frames(0, 10), Joined(Frames(0, 5), Joined({2}, Frames(5, 10))), 10, 1},
      {"asked past the plan's end", Frames(0, 5), Frames(0, 7), 5, 2},
      // Frames past the file's end are its last, for the plan as for the request.
      {"past the file's end", {248, 249, 250, 260}, {248, 249, 250, 260}, 4, 0},
  };
  const std::string path = media->Path("cam2.mkv");
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions exact;  // one thread, seeking frame-accurately
  exact.pixel_type = CS_YV12;
  cli::pictures::FfmsClip reference(path, exact);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cli::pictures::SourceOptions in_order = exact;
    in_order.sequential = true;
    cli::pictures::FfmsClip file(path, in_order);
    file.PlanReads(c.plan);
    for (const int n : c.asked)
      EXPECT_EQ(PictureOf(*file.GetFrame(n, &env).get()), PictureOf(*reference.GetFrame(n, &env).get())) << n;
    const cli::pictures::FfmsClip::PlanCounts counts = file.plan_counts();
    EXPECT_EQ(counts.from_plan, c.from_plan);
    EXPECT_EQ(counts.off_plan, c.off_plan);
  }
}

TEST(RenderPassesWarnings, OnlyCamerasWithFramesOffThePlanAreWarnedAbout) {
  cli::timeline::RenderPasses passes;
  passes.Count(0, "cam1.mkv", 100, 100, 0);
  EXPECT_TRUE(passes.OffPlanWarnings().empty());
  passes.Count(1, "cam2.mkv", 50, 49, 1);
  EXPECT_EQ(passes.OffPlanWarnings(),
            std::vector<std::string>{"cam2.mkv: 1 frame was asked for off the plan and decoded on request"});
  passes.Count(0, "cam1.mkv", 100, 97, 3);
  EXPECT_EQ(passes.OffPlanWarnings(),
            (std::vector<std::string>{"cam1.mkv: 3 frames were asked for off the plan and decoded on request",
                                      "cam2.mkv: 1 frame was asked for off the plan and decoded on request"}));
}

TEST(RenderPassesDecoding, ThePicturesDecodedAreReportedForEachCameraRead) {
  cli::timeline::RenderPasses passes;
  passes.Count(0, "cam1.mkv", 30, 30, 0, 41);
  passes.Count(2, "cam3.mkv", 1, 0, 1, 1);
  EXPECT_EQ(passes.DecodeReport(), (std::vector<std::string>{"cam1.mkv: 41 pictures decoded for 30 frames",
                                                             "cam3.mkv: 1 picture decoded for 1 frame"}));
}

// Each camera starts decoding its plan where the first pass ends, not at the
// second pass's first request: what registered is called then, once.
TEST(RenderPassesDecoding, WhatWaitsForTheSecondPassStartsWhereTheFirstEnds) {
  cli::timeline::RenderPasses passes;
  int first = 0, second = 0;
  passes.OnSecondPass([&] { ++first; });
  const int forgotten = passes.OnSecondPass([&] { ++second; });
  passes.Forget(forgotten);
  EXPECT_EQ(first, 0);
  passes.EndRecording();
  EXPECT_FALSE(passes.recording());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

}  // namespace
