// Time, not frame index: every input is placed on the output's timeline by
// its timestamps, and each output frame shows the picture of the chosen
// camera that is on screen at that frame's time.
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "generated/synthetic_clip.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"
#include "timeline/timeline_clip.h"

namespace {

using cli::probe::Fraction;
using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Each case writes two encoded cameras and a speech file, then runs the program on the same inputs
// for a report and for a render. The report says which clip each output frame comes from, OnScreen
// works out which of that clip's frames is due, and the rendered bytes are compared with that
// frame as decoded from the input. OnScreen and FramesCovered compute the expectation from the
// cameras' own frame times. The last tests call the rhythm and rate functions directly.
constexpr int kWidth = 160, kHeight = 120;

// Two pauses long enough for --psec 0.6: clip2 is shown between them.
const std::vector<generated::Segment> kSpeech = {
    {1.0, true}, {0.9, false}, {0.8, true}, {0.9, false}, {0.4, true}};

// A camera's frame times: runs of frames, each of a duration in ms.
EncodedCamera VariableRate(const std::vector<std::pair<int, int>>& runs) {
  // Times are in ms ticks and run on from one run to the next, the first frame at 0. The last
  // frame's duration is not stored, so FramesCovered takes it from the gap before.
  EncodedCamera camera;
  camera.time_num = 1;
  camera.time_den = 1000;
  int64_t t = 0;
  for (const auto& [frames, ms] : runs)
    for (int i = 0; i < frames; ++i, t += ms) camera.frame_times.push_back(t);
  return camera;
}

// The cameras carry only their frame times here; the test body sets their number, size and audio.
// fps is both checked against the report and used to compute the expected frames, so it must be
// the rate the program arrives at, whether or not fps_option is given.
struct TimelineCase {
  const char* name;
  EncodedCamera cam1, cam2;
  std::string extension;
  Fraction fps;            // the output's rate
  std::string fps_option;  // --fps, if given
  bool variable_note;      // a file's frame durations vary: said in one line
};
void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

// The frame of a camera on screen at output frame n: the last that has started.
int OnScreen(const EncodedCamera& camera, Fraction fps, int n) {
  // Compares time / time_den with n / fps by cross-multiplying, in 128 bits, so no rounding can
  // move a frame. At 30 fps output frame 31 falls at 1033.3 ms: kPhone's frame 30 (990 ms, 29700
  // <= 31000) has started, frame 31 (1040 ms, 31200) has not, so 30 is shown. Times must ascend;
  // if none has started the result is 0.
  int shown = 0;
  for (size_t j = 0; j < camera.frame_times.size(); ++j)
    if (static_cast<__int128>(camera.frame_times[j]) * camera.time_num * fps.num <=
        static_cast<__int128>(n) * fps.den * camera.time_den)
      shown = static_cast<int>(j);
  return shown;
}

// Output frames that a camera covers: its last frame lasts as long as the one before.
int FramesCovered(const EncodedCamera& camera, Fraction fps) {
  const std::vector<int64_t>& t = camera.frame_times;
  // Needs at least two frame times. kPhone ends at 4107 + 33 = 4140 ms, which is 124.2 frames at
  // 30 fps and rounds to 124.
  const int64_t end = t.back() + (t[t.size() - 1] - t[t.size() - 2]);
  const double seconds = static_cast<double>(end) * camera.time_num / camera.time_den;
  return static_cast<int>(std::llround(seconds * static_cast<double>(fps.num) / static_cast<double>(fps.den)));
}

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, EachOutputFrameShowsThePictureOnScreenAtItsTime) {
  const TimelineCase& c = GetParam();
  MediaFolder media;
  // Copies, because the parameter is const and the test fills in the rest of each camera.
  EncodedCamera cams[2] = {c.cam1, c.cam2};
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    cams[i].camera = i + 1;
    cams[i].width = kWidth;
    cams[i].height = kHeight;
    cams[i].audio_codec = "";
    paths[i] = media.Path("cam" + std::to_string(i + 1) + "." + c.extension);
    testing_support::WriteEncodedCamera(paths[i], cams[i]);
  }
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, kSpeech, 4.2);
  std::vector<std::string> inputs = {paths[0], paths[1], "-c", speech, "--psec", "0.6", "--trim", "-q"};
  if (!c.fps_option.empty()) inputs.insert(inputs.end(), {"--fps", c.fps_option});
  // The camera that ends first sets the output's length: kPhone covers 124 frames at 30 fps and
  // its partner 120, so 120 are expected.
  const int frames = std::min(FramesCovered(cams[0], c.fps), FramesCovered(cams[1], c.fps));

  const std::string out = media.Path("out.y4m");
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out);
  const CommandResult& switches = run.report;
  ASSERT_EQ(switches.exit_code, 0) << switches.err;
  EXPECT_NE(switches.out.find("\"fps\": [" + std::to_string(c.fps.num) + ", " + std::to_string(c.fps.den) + "]"),
            std::string::npos)
      << switches.out;
  const std::vector<int> sources = testing_support::SourcesFromReport(switches.out, frames);
  // Without a single frame from clip2 the comparison below would pass having looked at one camera
  // only.
  ASSERT_NE(std::count(sources.begin(), sources.end(), 2), 0) << switches.out;

  const CommandResult& r = run.render;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (c.variable_note) {
    EXPECT_NE(r.err.find(": variable frame rate (frames of 33 to 50 ms); placed by its timestamps"),
              std::string::npos)
        << r.err;
    const std::string messages = testing_support::CommandMessages(r.err);
    // One line in all: the constant-rate camera beside kPhone must add no message of its own.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(testing_support::CommandMessages(r.err), "");
  }

  // Expected pictures are decoded from the encoded files, not taken from the generator, so any
  // loss in encoding is on both sides and the bytes can be compared exactly.
  const std::vector<std::string> decoded[2] = {testing_support::DecodedFrames(paths[0]),
                                               testing_support::DecodedFrames(paths[1])};
  const std::vector<std::string> output = testing_support::Yuv4mpegFrames(out, kWidth, kHeight);
  ASSERT_EQ(output.size(), static_cast<size_t>(frames));
  int wrong = 0;
  for (int n = 0; n < frames; ++n) {
    const int source = sources[static_cast<size_t>(n)];
    const int shown = OnScreen(cams[source - 1], c.fps, n);
    // Stops before an index past the decoded frames if the file yields fewer frames than its times
    // promise.
    ASSERT_LT(static_cast<size_t>(shown), decoded[source - 1].size());
    // wrong is incremented only on a mismatch, as && skips it otherwise; the first five are
    // reported and the rest just counted.
    if (output[static_cast<size_t>(n)] != decoded[source - 1][static_cast<size_t>(shown)] && wrong++ < 5)
      ADD_FAILURE() << "output frame " << n << " is not frame " << shown << " of clip" << source;
  }
  EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
}

// 33 and 50 ms frames, switching: the usual duration, 33 ms, makes 30 fps.
const EncodedCamera kPhone = VariableRate({{30, 33}, {20, 50}, {30, 33}, {10, 50}, {20, 33}});

INSTANTIATE_TEST_SUITE_P(
    Pairs, Timeline,
    ::testing::Values(
        TimelineCase{"variable_rate_clip1", kPhone, testing_support::ConstantRate(120, 30, 1), "mp4", {30, 1}, "",
                     true},
        TimelineCase{"variable_rate_clip2", testing_support::ConstantRate(100, 25, 1), kPhone, "mp4", {25, 1}, "",
                     true},
        TimelineCase{"25p_and_29.97p", testing_support::ConstantRate(100, 25, 1),
                     testing_support::ConstantRate(120, 30000, 1001), "mp4", {25, 1}, "", false},
        TimelineCase{"23.976p_and_50p", testing_support::ConstantRate(96, 24000, 1001),
                     testing_support::ConstantRate(200, 50, 1), "mp4", {24000, 1001}, "", false},
        TimelineCase{"given_rate", testing_support::ConstantRate(100, 25, 1),
                     testing_support::ConstantRate(120, 30000, 1001), "mp4", {30000, 1001}, "30000/1001", false},
        // Matroska stores times to the millisecond: every frame still shows once.
        TimelineCase{"29.97p_in_matroska", testing_support::ConstantRate(120, 30000, 1001),
                     testing_support::ConstantRate(120, 30000, 1001), "mkv", {30000, 1001}, "", false}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so 25p_and_29.97p
      // becomes 25p_and_29_97p.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST(FrameRhythm, RoundedTimesAreConstantAndMixedDurationsAreVariable) {
  // 29.97 fps stored to the millisecond: durations of 33 and 34 ms.
  std::vector<int64_t> rounded;
  for (int n = 0; n < 100; ++n) rounded.push_back(std::llround(n * 1001.0 / 30));
  const cli::probe::FrameTimes ntsc = cli::probe::FrameTimesOf(rounded, {1, 1000}, {30000, 1001});
  EXPECT_FALSE(cli::probe::RhythmOf(ntsc, {30000, 1001}).variable);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(cli::timeline::FrameOnScreen(ntsc, {30000, 1001}, n), n) << n;

  const cli::probe::FrameTimes phone = cli::probe::FrameTimesOf(kPhone.frame_times, {1, 1000}, {24, 1});
  const cli::probe::FrameRhythm rhythm = cli::probe::RhythmOf(phone, {24, 1});
  EXPECT_TRUE(rhythm.variable);
  EXPECT_EQ(rhythm.shortest_ms, 33);
  EXPECT_EQ(rhythm.longest_ms, 50);
  EXPECT_EQ(rhythm.rate.num, 30);
  EXPECT_EQ(rhythm.rate.den, 1);
}

TEST(FrameRate, IsParsedOrRefused) {
  EXPECT_EQ(cli::probe::ParseRate("30000/1001").num, 30000);
  EXPECT_EQ(cli::probe::ParseRate("50/2").num, 25);
  EXPECT_EQ(cli::probe::ParseRate("50/2").den, 1);
  EXPECT_EQ(cli::probe::ParseRate("24").num, 24);
  for (const char* wrong : {"", "0", "-25", "25/0", "25fps", "1/2/3", "x"})
    EXPECT_THROW(cli::probe::ParseRate(wrong), std::invalid_argument) << wrong;
}

// A sound file without pictures (a microphone's WAV) placed on the
// timeline, then padded to the output (--pad) or cut to it (--trim): its
// samples are counted at the timeline's rate, not taken as none for want of
// pictures.
TEST(TimelineClip, SoundAloneKeepsItsSamplesPaddedAndTrimmed) {
  VideoInfo sound{};
  sound.audio_samples_per_second = 48000;
  sound.sample_type = SAMPLE_INT16;
  sound.nchannels = 1;
  sound.num_audio_samples = 3 * 48000;
  ASSERT_FALSE(sound.HasVideo());
  const Fraction fps{25, 1}, half_a_second{1, 2};
  auto* padded = new cli::timeline::TimelineClip(new generated::SyntheticClip(sound, 3), {}, fps, half_a_second);
  PClip keep_padded(padded);
  EXPECT_EQ(padded->GetVideoInfo().num_audio_samples, 3 * 48000 + 24000);
  padded->PadTo(125);  // 5 s
  EXPECT_EQ(padded->GetVideoInfo().num_audio_samples, 5 * 48000);
  auto* trimmed = new cli::timeline::TimelineClip(new generated::SyntheticClip(sound, 3), {}, fps, half_a_second);
  PClip keep_trimmed(trimmed);
  trimmed->Trim(50);  // 2 s
  EXPECT_EQ(trimmed->GetVideoInfo().num_audio_samples, 2 * 48000);
}

}  // namespace
