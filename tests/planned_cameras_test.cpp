// A conversation's output over three cameras, each placed on the first
// camera's timeline by opening it with the first (camera 0 with camera 1,
// camera 0 with camera 2, each pair's clip2 under its own index), shown as
// a per-frame plan says: smart-rendered, most frames copied byte for byte
// and the rest re-encoded near the planned camera's own picture; and fully
// rendered, every frame near it. In both, each camera's file decodes ahead
// exactly what the render asks of it.
#include "speakers/planned_cameras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "copying/smart_render.h"
#include "frameserver/host_environment.h"
#include "output/output_file.h"
#include "output/render.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"
#include "timeline/render_passes.h"

namespace {

using testing_support::MediaFolder;

constexpr int kFrames = 100;
constexpr int kGop = 12;
// As smart_render_test.cpp's: re-encoded frames at crf 18 reach 41 dB or
// more at this size; another camera's picture is far below.
constexpr double kPsnrFloor = 38;
constexpr int kCameras = 3;

// Cuts inside GOPs, a shot shorter than a GOP, and camera 0 shown again
// after the others; each camera has frames re-encoded in a smart render.
std::vector<int> Plan() {
  std::vector<int> plan;
  const struct { int camera, frames; } shots[] = {{0, 30}, {1, 27}, {2, 5}, {0, 24}, {2, 14}};
  for (const auto& shot : shots) plan.insert(plan.end(), static_cast<size_t>(shot.frames), shot.camera);
  return plan;
}

class PlannedCameras : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    for (int camera = 0; camera < kCameras; ++camera) {
      testing_support::EncodedCamera cam = testing_support::ConstantRate(kFrames, 25, 1);
      cam.camera = camera + 1;  // each its own pattern and number
      cam.keyframe_interval = kGop;
      cam.encoder_options = {{"x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=2:open-gop=0"}};
      testing_support::WriteEncodedCamera(Camera(camera), cam);
      decoded[camera] = testing_support::DecodedFrames(Camera(camera));
      if (camera == kCameras - 1) {
        // The same camera in H.264's Main profile: its stream cannot join the High profile's.
        cam.encoder_options.emplace_back("profile", "main");
        testing_support::WriteEncodedCamera(MainProfileCamera(), cam);
      }
    }
  }
  static void TearDownTestSuite() { delete media; }
  static std::string Camera(int camera) { return media->Path("cam" + std::to_string(camera) + ".mkv"); }
  static std::string MainProfileCamera() { return media->Path("main.mkv"); }

  // The three cameras opened as two pairs with the first, their clips behind
  // RecordingCameras of one render's passes.
  struct Opened {
    std::shared_ptr<cli::timeline::RenderPasses> passes = std::make_shared<cli::timeline::RenderPasses>();
    cli::timeline::InputOptions options;
    cli::timeline::Inputs pairs[kCameras - 1];
    std::vector<cli::speakers::PlacedCamera> cameras;
  };
  // `last`: the last camera's file.
  static std::unique_ptr<Opened> Open(const std::string& last = Camera(kCameras - 1)) {
    auto opened = std::make_unique<Opened>();
    for (int k = 1; k < kCameras; ++k) {
      cli::timeline::InputOptions options;
      options.clip1 = Camera(0);
      options.clip2 = k == kCameras - 1 ? last : Camera(k);
      options.clip1_sound = true;
      options.in_order = true;
      options.passes = opened->passes;
      options.clip2_camera = k;
      if (k == 1) opened->options = options;
      opened->pairs[k - 1] = cli::timeline::OpenInputs(options);
    }
    for (int camera = 0; camera < kCameras; ++camera) {
      const cli::timeline::Inputs& pair = opened->pairs[camera == 0 ? 0 : camera - 1];
      opened->cameras.push_back(cli::speakers::PlacedCameraOf(pair, camera == 0 ? 0 : 1));
    }
    return opened;
  }
  static PClip Shown(const Opened& opened, const std::vector<int>& plan = Plan()) {
    std::vector<PClip> clips;
    for (const cli::speakers::PlacedCamera& camera : opened.cameras) clips.push_back(camera.clip);
    return new cli::speakers::PlannedCameras(clips, plan);
  }

  // Every output frame against the planned camera's own: exact where
  // identical, else at least kPsnrFloor and nearer it than any other camera's.
  struct Frames {
    int exact = 0, near = 0;
    std::vector<std::string> problems;
  };
  static Frames CheckFrames(const std::string& out) {
    const std::vector<std::string> frames = testing_support::DecodedFrames(out);
    const std::vector<int> plan = Plan();
    Frames check;
    if (frames.size() != plan.size())
      check.problems.push_back(std::to_string(frames.size()) + " frames, not " + std::to_string(plan.size()));
    for (size_t n = 0; n < frames.size() && n < plan.size(); ++n) {
      const int camera = plan[n];
      const std::string& own = decoded[camera][n];
      if (frames[n] == own) {
        ++check.exact;
        continue;
      }
      const double psnr = testing_support::Psnr(frames[n], own);
      bool nearest = psnr >= kPsnrFloor;
      for (int other = 0; other < kCameras; ++other)
        if (other != camera && testing_support::Psnr(frames[n], decoded[other][n]) >= psnr) nearest = false;
      if (nearest)
        ++check.near;
      else if (check.problems.size() < 5)
        check.problems.push_back("frame " + std::to_string(n) + ": camera " + std::to_string(camera) + " at " +
                                 std::to_string(psnr) + " dB");
    }
    return check;
  }

  // Each camera's file decoded ahead exactly `planned[camera]` frames, and
  // nothing off its plan.
  static void ExpectDecodedAhead(const cli::timeline::RenderPasses& passes, const std::vector<int>& planned) {
    std::vector<std::string> expected;
    for (int camera = 0; camera < kCameras; ++camera) {
      const int frames = planned[static_cast<size_t>(camera)];
      expected.push_back(Camera(camera) + ": " + std::to_string(frames) + " frames planned, " + std::to_string(frames) +
                         " decoded ahead, 0 off the plan");
    }
    EXPECT_EQ(passes.PlanReport(), expected);
    EXPECT_TRUE(passes.OffPlanWarnings().empty());
  }

  static MediaFolder* media;
  static std::vector<std::string> decoded[kCameras];
};
MediaFolder* PlannedCameras::media = nullptr;
std::vector<std::string> PlannedCameras::decoded[kCameras];

TEST_F(PlannedCameras, FirstPassRecordsEachPlannedCamerasFileFrames) {
  const std::unique_ptr<Opened> opened = Open();
  frameserver::ScriptEnvironment env;
  const PClip shown = Shown(*opened);
  ASSERT_EQ(shown->GetVideoInfo().num_frames, kFrames);
  const cli::speakers::PlannedFrames recorded = cli::speakers::RecordPlannedFrames(&env, shown, *opened->passes);
  const cli::speakers::PlannedFrames computed =
      cli::speakers::FramesOfPlan(opened->cameras, Plan(), cli::probe::Fraction{25, 1});
  std::vector<int> sources;
  for (const int camera : Plan()) sources.push_back(camera + 1);
  EXPECT_EQ(recorded.sources, sources);
  EXPECT_EQ(computed.sources, sources);
  EXPECT_EQ(recorded.frames, computed.frames);
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(computed.frames[static_cast<size_t>(n)], n) << n;
}

TEST_F(PlannedCameras, SmartRenderCopiesMostFramesAndReencodesTheRestNearThePlannedCamera) {
  const std::unique_ptr<Opened> opened = Open();
  frameserver::ScriptEnvironment env;
  const PClip shown = Shown(*opened);
  const cli::speakers::PlannedFrames recorded = cli::speakers::RecordPlannedFrames(&env, shown, *opened->passes);
  cli::copying::CopyRequest request;
  request.output = media->Path("smart.mkv");
  request.inputs = opened->options;
  cli::copying::SmartRender smart(request, cli::output::Container::kMatroska, opened->pairs[0],
                                  cli::speakers::CopyCamerasOf(opened->cameras), recorded.sources, recorded.frames);
  ASSERT_TRUE(smart.possible());
  cli::copying::EndFirstPass(*opened->passes, smart, kCameras);
  cli::output::WriterSettings writer;
  writer.tags = opened->pairs[0].clip1_tags;
  cli::output::OutputFile(request.output, {Camera(0), Camera(1), Camera(2)}).Write([&](cli::output::OutputStream& out) {
    smart.Write(&env, shown, out, writer, false);
  });
  const Frames check = CheckFrames(request.output);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(check.exact + check.near, kFrames);
  EXPECT_GE(check.exact, kFrames * 6 / 10) << smart.Summary();
  EXPECT_GT(check.near, 0) << smart.Summary();
  EXPECT_NE(smart.Summary().find("around 4 cuts"), std::string::npos) << smart.Summary();
  // Only the re-encoded frames are asked of the cameras, each some of them.
  std::vector<int> reencoded;
  for (int camera = 0; camera < kCameras; ++camera) {
    const std::vector<bool> requests = smart.ReencodedRequests(camera);
    reencoded.push_back(static_cast<int>(std::count(requests.begin(), requests.end(), true)));
    EXPECT_GT(reencoded.back(), 0) << camera;
  }
  ExpectDecodedAhead(*opened->passes, reencoded);
}

TEST_F(PlannedCameras, FullRenderShowsThePlannedCameraAtEveryFrame) {
  const std::unique_ptr<Opened> opened = Open();
  frameserver::ScriptEnvironment env;
  const PClip shown = Shown(*opened);
  cli::speakers::RecordPlannedFrames(&env, shown, *opened->passes);
  opened->passes->EndRecording();
  cli::output::WriterSettings writer;
  writer.tags = opened->pairs[0].clip1_tags;
  const std::string out = media->Path("full.mkv");
  cli::output::OutputFile(out, {Camera(0), Camera(1), Camera(2)}).Write([&](cli::output::OutputStream& stream) {
    cli::output::Render(&env, shown, stream, cli::output::Container::kMatroska, writer, false);
  });
  const Frames check = CheckFrames(out);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(check.exact + check.near, kFrames);
  // Every frame the plan shows, each asked of its own camera once.
  std::vector<int> shown_frames(kCameras, 0);
  for (const int camera : Plan()) ++shown_frames[static_cast<size_t>(camera)];
  ExpectDecodedAhead(*opened->passes, shown_frames);
}

// A camera shown whose stream cannot join the first one shown keeps the
// render from copying, the line naming both files; one not shown does not.
TEST_F(PlannedCameras, AStreamThatCannotJoinIsNamedWithTheFirstCameraShown) {
  const struct {
    const char* name;
    std::vector<int> cameras;  // shown in turn, 20 frames each
    std::string first;         // the first camera shown; "" where the render copies
  } cases[] = {
      {"every camera", {0, 1, 2, 0, 1}, Camera(0)},
      {"without the first", {1, 2, 1, 2, 1}, Camera(1)},
      {"without the other profile", {0, 1, 0, 1, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Opened> opened = Open(MainProfileCamera());
    std::vector<int> plan;
    for (const int camera : c.cameras) plan.insert(plan.end(), static_cast<size_t>(kFrames / 5), camera);
    frameserver::ScriptEnvironment env;
    const PClip shown = Shown(*opened, plan);
    const cli::speakers::PlannedFrames recorded = cli::speakers::RecordPlannedFrames(&env, shown, *opened->passes);
    cli::copying::CopyRequest request;
    request.output = media->Path("profiles.mkv");
    request.inputs = opened->options;
    testing::internal::CaptureStderr();
    const cli::copying::SmartRender smart(request, cli::output::Container::kMatroska, opened->pairs[0],
                                          cli::speakers::CopyCamerasOf(opened->cameras), recorded.sources,
                                          recorded.frames);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(smart.possible(), c.first.empty());
    EXPECT_EQ(err, c.first.empty() ? std::string()
                                   : "varnello: re-encoding every frame: " + c.first + " and " + MainProfileCamera() +
                                         " differ in profile (High, Main)\n");
  }
}

}  // namespace
