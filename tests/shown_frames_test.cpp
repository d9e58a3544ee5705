// A render decodes each camera only where it is shown, seeking to the
// keyframe before each of its segments: with many short segments, open GOPs,
// B-frames, a variable frame rate and cameras of different rates, every
// output frame is still the frame that single-threaded decoding of the shown
// camera gives at that point of the timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"
#include "timeline/timeline_clip.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// CameraFile gives both cameras this size and Yuv4mpegFrames cuts the output by it, so the two
// must agree for the frames to compare byte for byte.
constexpr int kWidth = 320, kHeight = 240;
// kBusySpeech adds up to 12.4 s, so the last talk ends 0.1 s before the cameras do.
constexpr double kSeconds = 12.5;

// Short talks and pauses of 0.7 s or more: with --psec 0.6 the cameras take
// turns every second or so, each segment starting somewhere else in its GOP.
const std::vector<generated::Segment> kBusySpeech = {
    {0.8, true}, {0.7, false}, {0.5, true}, {0.7, false}, {1.1, true}, {0.75, false}, {0.6, true},
    {0.7, false}, {0.9, true}, {0.8, false}, {0.45, true}, {0.7, false}, {0.7, true}, {0.9, false},
    {0.6, true}, {0.7, false}, {0.8, true}};

// The rows fill this by position (encoder, pixel format, extension, keyframe interval, options),
// so a new field belongs after those five.
struct Camera {
  std::string encoder = "libx264", pixel_format = "yuv420p", extension = "mkv";
  int keyframe_interval = 12;
  std::vector<std::pair<std::string, std::string>> options;
  // Ignored where variable_rate is set: CameraFile then lists the frame times itself.
  int fps_num = 25, fps_den = 1;
  bool variable_rate = false;  // frames of 40, 40 and 80 ms in turn
};

struct ShownCase {
  const char* name;
  Camera cam1, cam2;
};
// GoogleTest finds this by argument-dependent lookup, so a failing row is printed by its name and
// not as the bytes of the struct.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// Equal keyint and min-keyint with scenecut off put a keyframe on every 12th frame whatever the
// picture, 0.48 s apart at 25 fps. The B-frames make decoding order differ from display order.
const std::pair<std::string, std::string> kX264Gop = {"x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=3"};
// In an open GOP, B-frames shown before a keyframe may refer to the GOP before it. A segment that
// begins on such a frame cannot be decoded from that keyframe alone.
const std::pair<std::string, std::string> kX264OpenGop = {
    "x264-params", "keyint=12:min-keyint=12:scenecut=0:bframes=3:open-gop=1"};
const std::pair<std::string, std::string> kX265OpenGop = {
    "x265-params", "log-level=none:keyint=12:min-keyint=12:scenecut=0:bframes=3:open-gop=1"};

EncodedCamera CameraFile(const Camera& c, int camera) {
  EncodedCamera cam;
  if (c.variable_rate) {
    cam.time_num = 1;
    cam.time_den = 50;  // ticks of 20 ms
    const int pattern[3] = {2, 2, 4};
    // Frames start at ticks 0, 2, 4, 8, 10, 12, 16 and so on: three frames in every 160 ms, 235 of
    // them before tick 625.
    for (int64_t t = 0, i = 0; t < kSeconds * 50; t += pattern[i++ % 3]) cam.frame_times.push_back(t);
  } else {
    // This replaces the whole struct, so the fields that both branches share are set after it. The
    // product is a double until the cast: 312 frames at 25 fps, 374 at 30000/1001.
    cam = testing_support::ConstantRate(static_cast<int>(kSeconds * c.fps_num / c.fps_den), c.fps_num, c.fps_den);
  }
  cam.camera = camera;
  cam.codec = c.encoder;
  cam.pixel_format = c.pixel_format;
  cam.keyframe_interval = c.keyframe_interval;
  cam.encoder_options = c.options;
  cam.width = kWidth;
  cam.height = kHeight;
  cam.audio_codec = "";
  return cam;
}

class ShownFrames : public ::testing::TestWithParam<ShownCase> {};

// The report says which camera each output frame shows, and the timeline says which frame of that
// camera's file it is. The test looks that frame up in a plain decoding of the file and compares
// the bytes, which works because the .y4m output is uncompressed.
TEST_P(ShownFrames, EveryOutputFrameIsTheSingleThreadedFrameOfTheShownCamera) {
  const ShownCase& c = GetParam();
  MediaFolder media;
  const std::string cam1 = media.Path("cam1." + c.cam1.extension), cam2 = media.Path("cam2." + c.cam2.extension);
  testing_support::WriteEncodedCamera(cam1, CameraFile(c.cam1, 1));
  testing_support::WriteEncodedCamera(cam2, CameraFile(c.cam2, 2));
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, kBusySpeech, kSeconds);
  // A psec of 0.6 is below the shortest pause, 0.7 s, so each pause can bring a switch. --trim has
  // its counterpart in options.trim below; change both together or the expected frames shift.
  const std::vector<std::string> inputs = {cam1, cam2, "-c", speech, "--psec", "0.6", "--trim", "-q"};

  const std::string out = media.Path("out.y4m");
  setenv("VARNELLO_PLAN_REPORT", "1", 1);  // how each camera's reads went against its plan
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out);
  // Cleared before the first ASSERT, which returns from the test on failure and would leave the
  // variable set for later tests in this process.
  unsetenv("VARNELLO_PLAN_REPORT");
  const CommandResult& switches = run.report;
  ASSERT_EQ(switches.exit_code, 0) << switches.err;
  const CommandResult& r = run.render;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> output = testing_support::Yuv4mpegFrames(out, kWidth, kHeight);
  ASSERT_FALSE(output.empty());
  const std::vector<int> sources = testing_support::SourcesFromReport(switches.out, static_cast<int>(output.size()));
  int cuts = 0;
  for (size_t n = 1; n < sources.size(); ++n) cuts += sources[n] != sources[n - 1];
  // The speech has eight pauses between talks. Without this floor, a change of the switching rules
  // could leave the row passing with hardly any seeks.
  EXPECT_GE(cuts, 8) << switches.out;
  // Each camera's file decoded ahead every frame the render asked of it: none off the plan.
  for (const std::string& camera : {cam1, cam2}) {
    SCOPED_TRACE(camera);
    const std::string said = "varnello: plan: " + camera + ": ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    int planned = -1, ahead = -1, off = -1;
    // sscanf returns the number of values it read, so a line with other wording gives fewer than 3
    // and stops the test here.
    ASSERT_EQ(std::sscanf(r.err.c_str() + at + said.size(), "%d frames planned, %d decoded ahead, %d off the plan",
                          &planned, &ahead, &off),
              3)
        << r.err;
    // With nothing planned, the two checks below would hold for a render that decoded nothing
    // ahead.
    EXPECT_GT(planned, 0);
    EXPECT_EQ(ahead, planned);
    EXPECT_EQ(off, 0);
  }
  EXPECT_EQ(r.err.find("off the plan and decoded on request"), std::string::npos) << r.err;

  // The expected frames: each file decoded from its start by one thread,
  // placed on the same timeline.
  cli::timeline::InputOptions options;
  // The same files and trimming as on the command line. No psec is needed, since only the placing
  // of frames is taken from here and the switches come from the report.
  options.clip1 = cam1;
  options.clip2 = cam2;
  options.control = speech;
  options.trim = true;
  const cli::timeline::Inputs timeline = cli::timeline::OpenInputs(options);
  const std::vector<std::string> decoded[2] = {testing_support::DecodedFrames(cam1),
                                               testing_support::DecodedFrames(cam2)};
  int wrong = 0;
  for (size_t n = 0; n < output.size(); ++n) {
    const int camera = sources[n] - 1;
    // An unchecked downcast: it relies on OpenInputs giving a TimelineClip for both cameras. The
    // raw pointer is good only while `timeline` lives.
    const auto* placed =
        static_cast<const cli::timeline::TimelineClip*>((camera == 0 ? timeline.clip1 : timeline.clip2).get());
    const int frame = placed->FrameInFile(static_cast<int>(n));
    // A negative index would become a huge size_t in the next line and be clamped to the last
    // frame, hiding the error.
    ASSERT_GE(frame, 0);
    // Past the end of the file the last picture is expected: with 312 decoded frames, frame 312 is
    // compared with frame 311.
    const std::string& expected = decoded[camera][std::min(static_cast<size_t>(frame), decoded[camera].size() - 1)];
    // wrong++ runs only on a mismatch, so all of them are counted but just the first five are
    // printed.
    if (output[n] != expected && wrong++ < 5)
      ADD_FAILURE() << "output frame " << n << " is not frame " << frame << " of clip" << sources[n];
  }
  EXPECT_EQ(wrong, 0) << "of " << output.size() << " frames";
}

// Takes the camera by value, so the shared constant stays as it is. The changes must be lambdas
// without captures, which convert to a plain function pointer.
Camera With(Camera camera, void (*change)(Camera&)) {
  change(camera);
  return camera;
}

// Defined after kX264Gop because constants in one source file are initialized in order, and this
// one copies that string pair.
const Camera kH264{"libx264", "yuv420p", "mkv", 12, {kX264Gop}};

INSTANTIATE_TEST_SUITE_P(
    Cuts, ShownFrames,
    ::testing::Values(
        ShownCase{"h264_b_frames", kH264, kH264},
        ShownCase{"h264_b_frames_mp4", With(kH264, [](Camera& c) { c.extension = "mp4"; }),
                  With(kH264, [](Camera& c) { c.extension = "mp4"; })},
        ShownCase{"h264_open_gop", With(kH264, [](Camera& c) { c.options = {kX264OpenGop}; }),
                  With(kH264, [](Camera& c) { c.options = {kX264OpenGop}; })},
        ShownCase{"hevc_open_gop", Camera{"libx265", "yuv420p", "mkv", 12, {kX265OpenGop}},
                  Camera{"libx265", "yuv420p", "mkv", 12, {kX265OpenGop}}},
        ShownCase{"mpeg2_open_gop", Camera{"mpeg2video", "yuv420p", "mkv", 12, {}},
                  Camera{"mpeg2video", "yuv420p", "mkv", 12, {}}},
        ShownCase{"h264_variable_rate", With(kH264, [](Camera& c) { c.variable_rate = true; }), kH264},
        ShownCase{"h264_25p_and_29.97p", kH264, With(kH264, [](Camera& c) {
                    c.fps_num = 30000;
                    c.fps_den = 1001;
                  })}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names:
      // "h264_25p_and_29.97p" becomes "h264_25p_and_29_97p".
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

}  // namespace
