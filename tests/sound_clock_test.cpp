// Sound placed by the pictures' clock in every container: MPEG program
// and transport streams time their pictures' decoding ahead of their
// showing by the B-frames' delay, and the sound must go by the showing.
// The sound is AC-3, as camcorders write into MPEG streams, and AAC in MP4
// and MOV.
// For each container and number of B-frames, clip1's sound in the render
// lies where its pictures do (to the sample, well under a millisecond),
// the control made of it switches where the same talk does in Matroska
// without B-frames, and --sync finds a camera started 0.7 s late at 0.700 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"
#include "probe/picture_clock.h"
#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kRate = 48000;
constexpr int kFrames = 240;  // 8 s at 29.97 fps
constexpr double kLate = 0.7;  // clip2 started this much after clip1

// Pauses of different lengths, so that no shift but the true one matches,
// with edges away from frame edges at 29.97 fps.
const std::vector<generated::Segment> kSpeech = {{1.31, true}, {1.62, false}, {2.17, true},
                                                 {1.43, false}, {1.09, true}, {1.8, false}};

struct ClockCase {
  const char* name;
  const char* extension;
  const char* video_codec;
  int b_frames;
  const char* audio_codec = "ac3";
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

// The speech from `from` seconds on, mono 16-bit, as the cameras record it.
std::vector<int16_t> Speech(double from, int64_t samples) {
  const int frames = static_cast<int>((static_cast<double>(samples) / kRate + from) * 25 + 26);
  const VideoInfo vi = generated::WithAudio(generated::VideoDescription(16, 16, 25, 1, frames), kRate, SAMPLE_INT16, 1);
  generated::ToneBurstClip clip(vi, kSpeech);
  std::vector<int16_t> out(static_cast<size_t>(samples));
  clip.GetAudio(out.data(), std::llround(from * kRate), samples, nullptr);
  return out;
}

// The lag, in samples, at which `sound` best matches `reference` (sound[i +
// lag] ~ reference[i]) over its first `span` samples, within +-`most`.
int64_t BestLag(const std::vector<int32_t>& sound, const std::vector<int16_t>& reference, int64_t span, int64_t most) {
  auto score = [&](int64_t lag) {
    double sum = 0, energy = 1e-9;
    for (int64_t i = 0; i < span; ++i) {
      const int64_t at = i + lag;
      if (at < 0 || at >= static_cast<int64_t>(sound.size())) continue;
      const double s = sound[static_cast<size_t>(at)] / 65536.0;
      sum += s * reference[static_cast<size_t>(i)];
      energy += s * s;
    }
    return sum / std::sqrt(energy);
  };
  int64_t best = 0;
  double best_score = -1e300;
  // Every fourth lag first, then the best one's neighbours.
  for (int64_t lag = -most; lag <= most; lag += 4)
    if (const double s = score(lag); s > best_score) best_score = s, best = lag;
  const int64_t coarse = best;
  for (int64_t lag = coarse - 4; lag <= coarse + 4; ++lag)
    if (const double s = score(lag); s > best_score) best_score = s, best = lag;
  return best;
}

std::string SwitchPoints(const std::string& json) {
  const size_t at = json.find("\"switch_points\"");
  return at == std::string::npos ? "" : json.substr(at, json.find(']', at) - at);
}

testing_support::EncodedCamera Camera(const ClockCase& c, int camera, double speech_from) {
  testing_support::EncodedCamera made = testing_support::ConstantRate(kFrames, 30000, 1001);
  made.camera = camera;
  made.codec = c.video_codec;
  made.keyframe_interval = 15;
  made.encoder_options = {{"bf", std::to_string(c.b_frames)}};
  made.audio_codec = c.audio_codec;
  made.sample_rate = kRate;
  made.speech = kSpeech;
  made.speech_from = speech_from;
  made.frame_times.resize(static_cast<size_t>(kFrames - std::lround(speech_from * 30000 / 1001)));
  return made;
}

class SoundClock : public ::testing::TestWithParam<ClockCase> {
 protected:
  static void SetUpTestSuite() {
    media_ = new MediaFolder;
    testing_support::EncodedCamera cam2 = Camera({"", "", "libx264", 0}, 2, 0);
    cam2.audio_codec = "";
    testing_support::WriteEncodedCamera(media_->Path("cam2.mkv"), cam2);
    // The talk a camera started 0.7 s late heard, in Matroska without B-frames: the truth to find.
    testing_support::WriteEncodedCamera(media_->Path("late.mkv"), Camera({"", "", "libx264", 0}, 2, kLate));
    const ClockCase reference{"", "mkv", "libx264", 0};
    testing_support::WriteEncodedCamera(media_->Path("reference.mkv"), Camera(reference, 1, 0));
    const CommandResult report =
        RunVarnello({"report", media_->Path("reference.mkv"), media_->Path("cam2.mkv"), "--format", "json", "--psec", "1", "-q"});
    ASSERT_EQ(report.exit_code, 0) << report.err;
    reference_switches_ = new std::string(SwitchPoints(report.out));
  }
  static void TearDownTestSuite() {
    delete reference_switches_;
    delete media_;
  }
  static MediaFolder* media_;
  static std::string* reference_switches_;
};
MediaFolder* SoundClock::media_ = nullptr;
std::string* SoundClock::reference_switches_ = nullptr;

TEST_P(SoundClock, SoundLiesWhereThePicturesAreAndSyncFindsTheTruth) {
  const ClockCase& c = GetParam();
  const std::string cam1 = media_->Path(std::string(c.name) + "." + c.extension);
  testing_support::WriteEncodedCamera(cam1, Camera(c, 1, 0));
  const std::string cam2 = media_->Path("cam2.mkv"), out = media_->Path(std::string(c.name) + "_out.mkv");

  // The render's sound: the speech from the first picture on, to the sample.
  const CommandResult render = RunVarnello({"render", cam1, cam2, "-o", out, "--audio", "pcm", "-q"});
  ASSERT_EQ(render.exit_code, 0) << render.err;
  const testing_support::DecodedSound sound = testing_support::DecodedSoundOf(out);
  ASSERT_EQ(sound.channels, 1);
  const int64_t span = 2 * kRate;
  const int64_t lag = BestLag(sound.samples, Speech(0, span), span, kRate / 10);
  EXPECT_LT(std::llabs(lag), kRate / 1000) << "the sound lies " << lag * 1000.0 / kRate << " ms from the pictures";

  // The control, clip1's sound, switches as the same talk does in Matroska without B-frames.
  const CommandResult report = RunVarnello({"report", cam1, cam2, "--format", "json", "--psec", "1", "-q"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  EXPECT_EQ(SwitchPoints(report.out), *reference_switches_);
  EXPECT_NE(reference_switches_->find(','), std::string::npos) << "switches to compare";

  // --sync: a camera started 0.7 s late, either way round.
  const CommandResult late = RunVarnello({"report", cam1, media_->Path("late.mkv"), "--sync", "-q"});
  ASSERT_EQ(late.exit_code, 0) << late.err;
  EXPECT_NE(late.err.find("--sync: clip2 starts 0.700 s after clip1"), std::string::npos) << late.err;
  const CommandResult early = RunVarnello({"report", media_->Path("late.mkv"), cam1, "--sync", "-q"});
  ASSERT_EQ(early.exit_code, 0) << early.err;
  EXPECT_NE(early.err.find("--sync: clip2 starts 0.700 s before clip1"), std::string::npos) << early.err;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, SoundClock,
    ::testing::Values(ClockCase{"mkv_b0", "mkv", "libx264", 0}, ClockCase{"mkv_b2", "mkv", "libx264", 2},
                      ClockCase{"mkv_b3", "mkv", "libx264", 3}, ClockCase{"mp4_b0", "mp4", "libx264", 0, "aac"},
                      ClockCase{"mp4_b2", "mp4", "libx264", 2, "aac"}, ClockCase{"mp4_b3", "mp4", "libx264", 3, "aac"},
                      ClockCase{"mov_b0", "mov", "libx264", 0, "aac"}, ClockCase{"mov_b2", "mov", "libx264", 2, "aac"},
                      ClockCase{"mov_b3", "mov", "libx264", 3, "aac"}, ClockCase{"ts_b0", "ts", "libx264", 0},
                      ClockCase{"ts_b2", "ts", "libx264", 2}, ClockCase{"ts_b3", "ts", "libx264", 3},
                      ClockCase{"m2ts_b3", "m2ts", "libx264", 3}, ClockCase{"mpg_b0", "mpg", "mpeg2video", 0},
                      ClockCase{"mpg_b2", "mpg", "mpeg2video", 2}, ClockCase{"mpg_b3", "mpg", "mpeg2video", 3}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// FFMS2's first picture time is taken for the decoding time only where it
// is that time and the picture is shown later; an FFMS2 that gives the
// presentation time keeps it, and files without those times keep FFMS2's.
TEST(SoundClockRule, MovesTheSoundOnlyWhereFfms2TimedThePicturesByDecoding) {
  const struct {
    int64_t ffms_first;
    std::optional<cli::probe::FirstPictureTimes> times;
    int64_t expected;
  } cases[] = {
      {1400, cli::probe::FirstPictureTimes{1467, 1400}, 1467},  // by decoding: the time shown
      {1401, cli::probe::FirstPictureTimes{1467, 1400}, 1467},  // within a tick of it
      {1467, cli::probe::FirstPictureTimes{1467, 1400}, 1467},  // already by presentation
      {1433, cli::probe::FirstPictureTimes{1467, 1400}, 1433},  // neither: FFMS2's own
      {1400, cli::probe::FirstPictureTimes{1400, 1400}, 1400},  // no reordering
      {1400, cli::probe::FirstPictureTimes{1401, 1400}, 1400},  // a tick's rounding only
      {1400, std::nullopt, 1400},                               // another container
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ffms_first);
    EXPECT_EQ(cli::probe::FirstPictureOnTheSoundsClock(c.ffms_first, c.times), c.expected);
  }
}

}  // namespace
