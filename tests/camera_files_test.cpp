// The command on camera files as they come: sound formats that differ
// between the cameras, and damaged recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CameraOf;
using testing_support::CamerasOf;
using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 250;  // 10 s at 25 fps

// The tests that watch this sound expect switches at frames 74 and 184 (2.96 s and 7.36 s at 25
// fps), so a change to it must be matched there.
const auto& kSpeech = testing_support::kTwoPauseSpeech;
int ExpectedCamera(int n) { return testing_support::CameraWithTwoPauseSpeech(n); }


// The sound of both cameras, with the suffixes 1 and 2 for clip1 and clip2. An empty codec makes a
// camera file without sound.
struct SoundCase {
  const char* name;
  std::string codec1, codec2;
  int rate1, rate2;
  int channels1, channels2;
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class DifferentSound : public ::testing::TestWithParam<SoundCase> {};

// Only clip1's sound reaches the output; clip2's may be of any format.
TEST_P(DifferentSound, IsAcceptedAndClip1sSoundIsKept) {
  const SoundCase& c = GetParam();
  MediaFolder media;
  EncodedCamera cam1 = testing_support::ConstantRate(kFrames, 25, 1);
  cam1.audio_codec = c.codec1;
  cam1.sample_rate = c.rate1;
  cam1.channels = c.channels1;
  // cam2 is not given this speech, so the switches checked below can come only from clip1's sound.
  cam1.speech = kSpeech;
  EncodedCamera cam2 = testing_support::ConstantRate(kFrames, 25, 1);
  cam2.camera = 2;
  cam2.audio_codec = c.codec2;
  cam2.sample_rate = c.rate2;
  cam2.channels = c.channels2;
  testing_support::WriteEncodedCamera(media.Path("cam1.mkv"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mkv"), cam2);
  const std::string out = media.Path("out.mkv");
  const CommandResult r = RunVarnello({"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-q", "--preset",
                                       "ultrafast", "-o", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<int> cameras = CamerasOf(out);
  // Checked before the loop, which indexes `cameras` up to kFrames - 1.
  ASSERT_EQ(cameras.size(), static_cast<size_t>(kFrames));
  // ASSERT stops at the first wrong frame; a switch in the wrong place would otherwise report a
  // whole run of frames.
  for (int n = 0; n < kFrames; ++n) ASSERT_EQ(cameras[static_cast<size_t>(n)], ExpectedCamera(n)) << "frame " << n;
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  PClip rendered(new cli::pictures::FfmsClip(out, options));
  // The rates differ in rates_48k_and_44k, the channel counts in stereo_and_mono and clip2_24_bit,
  // so in those rows clip2's sound in the output would show here.
  EXPECT_EQ(rendered->GetVideoInfo().audio_samples_per_second, c.rate1);
  EXPECT_EQ(rendered->GetVideoInfo().nchannels, c.channels1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DifferentSound,
                         ::testing::Values(SoundCase{"rates_48k_and_44k", "flac", "flac", 48000, 44100, 1, 1},
                                           SoundCase{"stereo_and_mono", "flac", "flac", 48000, 48000, 2, 1},
                                           SoundCase{"clip2_without_sound", "flac", "", 48000, 48000, 1, 1},
                                           SoundCase{"clip2_24_bit", "flac", "pcm_s24le", 48000, 48000, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads a file's whole sound as interleaved samples. The file must come back as 16-bit sound,
// because the buffer handed to GetAudio is sized for int16_t.
std::vector<int16_t> SoundOf(const std::string& path) {
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  PClip clip(new cli::pictures::FfmsClip(path, options));
  const VideoInfo& vi = clip->GetVideoInfo();
  // num_audio_samples counts each instant once whatever the channels, hence the product: 10 s of
  // 48 kHz stereo is 480000 samples but 960000 values.
  std::vector<int16_t> samples(static_cast<size_t>(vi.num_audio_samples * vi.nchannels));
  clip->GetAudio(samples.data(), 0, vi.num_audio_samples, &env);
  return samples;
}

// One FLAC packet of clip1's sound fails to decode. The file is read with
// the packet skipped and the command says where; the rest of the sound stays
// where it was, and the switches are those of the undamaged file.
TEST(DamagedSound, IsSkippedWithAWarningAndTheRestStaysInSync) {
  MediaFolder media;
  EncodedCamera cam1 = testing_support::ConstantRate(kFrames, 25, 1);
  cam1.speech = kSpeech;
  EncodedCamera cam2 = cam1;
  cam2.camera = 2;
  const std::string intact = media.Path("intact.mkv"), damaged = media.Path("damaged.mkv");
  testing_support::WriteEncodedCamera(intact, cam1);
  testing_support::WriteEncodedCamera(damaged, cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mkv"), cam2);
  // Packets count from 0, so packet 12 starts at 12 * 4608 = 55296 samples, which is 1.152 s at 48
  // kHz.
  const double at = testing_support::DamageAudioPacket(damaged, 12);  // FLAC: 4608 samples a packet
  ASSERT_NEAR(at, 1.152, 1e-6);

  // The intact file goes through the same steps as a reference: it must give the same switches, no
  // warning, and the samples to compare with.
  for (const std::string& clip1 : {intact, damaged}) {
    SCOPED_TRACE(clip1);
    const CommandResult report =
        RunVarnello({"report", clip1, media.Path("cam2.mkv"), "--format", "json", "-q"});
    ASSERT_EQ(report.exit_code, 0) << report.err;
    // The hole of 96 ms falls within frames 28 to 31, in the speech before the first pause, and
    // must not be taken for a pause itself.
    EXPECT_NE(report.out.find("\"switch_points\": [74, 184]"), std::string::npos) << report.out;
    // PCM stores the samples unchanged, so the two outputs can be compared value by value.
    const CommandResult render = RunVarnello({"render", clip1, media.Path("cam2.mkv"), "--audio", "pcm", "-q",
                                              "--preset", "ultrafast", "-o", clip1 + ".out.mkv"});
    ASSERT_EQ(render.exit_code, 0) << render.err;
    if (clip1 == damaged)
      EXPECT_EQ(testing_support::CommandMessages(render.err),
                "varnello: warning: " + damaged +
                    ": damaged sound from 00:00:01.152 to 00:00:01.248 skipped; it is silent there\n");
    else
      EXPECT_EQ(testing_support::CommandMessages(render.err), "");
  }
  const std::vector<int16_t> whole = SoundOf(intact + ".out.mkv"), skipped = SoundOf(damaged + ".out.mkv");
  // Equal lengths show that the bad packet was replaced by silence and not cut out, which would
  // pull the later sound forward. The loop below also relies on it for its index.
  ASSERT_EQ(whole.size(), skipped.size());
  // Samples 55296 to 59904, the 1.152 s to 1.248 s of the warning. They serve as array indices
  // directly, which holds for one channel.
  const size_t first = 12 * 4608, last = 13 * 4608;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i >= first && i < last)
      ASSERT_EQ(skipped[i], 0) << "sample " << i;
    else
      ASSERT_EQ(skipped[i], whole[i]) << "sample " << i;
  }
}

// A camera with two sound tracks: a steady tone (no pause) and the speech.
// --audio-track picks the one that is watched and written.
TEST(AudioTrack, PicksTheSoundOfAFileWithSeveral) {
  MediaFolder media;
  EncodedCamera cam1 = testing_support::ConstantRate(kFrames, 25, 1);
  // The speech goes on the second track and the first keeps its tone, so the switch points tell
  // which track was watched.
  cam1.second_speech = kSpeech;
  EncodedCamera cam2 = testing_support::ConstantRate(kFrames, 25, 1);
  cam2.camera = 2;
  testing_support::WriteEncodedCamera(media.Path("cam1.mkv"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mkv"), cam2);
  const std::vector<std::string> inputs = {"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "--format",
                                           "json", "-q"};
  const CommandResult first = RunVarnello(inputs);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // Without --audio-track the first track is watched, and a tone without a pause gives no switch.
  EXPECT_NE(first.out.find("\"switch_points\": []"), std::string::npos) << first.out;
  std::vector<std::string> second_args = inputs;
  second_args.insert(second_args.end(), {"--audio-track", "2"});
  const CommandResult second = RunVarnello(second_args);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("\"switch_points\": [74, 184]"), std::string::npos) << second.out;

  const std::string out = media.Path("out.mkv");
  const CommandResult render = RunVarnello({"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-q",
                                            "--audio-track", "2", "--audio", "pcm", "--preset", "ultrafast", "-o",
                                            out});
  ASSERT_EQ(render.exit_code, 0) << render.err;
  // The speech is quiet 2.0 s to 4.4 s; the tone never is.
  const std::vector<int16_t> sound = SoundOf(out);
  // The largest magnitude between two times in seconds, which become indices at 48000 values a
  // second; this holds for 48 kHz mono sound.
  const auto loudest = [&](double from, double to) {
    int most = 0;
    for (size_t i = static_cast<size_t>(from * 48000); i < static_cast<size_t>(to * 48000); ++i)
      most = std::max(most, std::abs(static_cast<int>(sound[i])));
    return most;
  };
  // Both windows keep 0.2 s away from the edges of the speech, so its starts and ends do not blur
  // the result.
  EXPECT_LT(loudest(2.2, 4.2), 1000);  // room noise
  EXPECT_GT(loudest(0.2, 1.8), 3000);

  const CommandResult missing = RunVarnello({"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"),
                                             "--audio-track", "3"});
  // The number of tracks is known once the file has been opened, so this ends with status 1, where
  // an --audio value refused beforehand gives 2.
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find(media.Path("cam1.mkv") + ": has no audio track 3 (it has 2)"), std::string::npos)
      << missing.err;
}

// BT.709 footage from a phone held upright: the output keeps the colour
// tags and the display rotation, in Matroska and MP4.
TEST(PictureTags, ColourAndRotationReachTheOutput) {
  MediaFolder media;
  EncodedCamera cam1 = testing_support::ConstantRate(50, 25, 1);
  cam1.range = 1;      // limited
  cam1.matrix = 1;     // BT.709
  cam1.primaries = 1;
  cam1.transfer = 1;
  cam1.display_rotation = -90;  // shown turned 90 degrees clockwise
  cam1.audio_codec = "aac";
  EncodedCamera cam2 = testing_support::ConstantRate(50, 25, 1);
  cam2.camera = 2;
  cam2.audio_codec = "aac";
  cam2.display_rotation = -90;  // held the same way: one rotation shows both
  testing_support::WriteEncodedCamera(media.Path("cam1.mp4"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mp4"), cam2);
  const testing_support::StreamTags input = testing_support::TagsOf(media.Path("cam1.mp4"));
  // Without a matrix in the input, the comparison of rotations below would prove nothing.
  ASSERT_TRUE(input.has_display_matrix);
  for (const char* name : {"out.mp4", "out.mkv"}) {
    SCOPED_TRACE(name);
    const std::string out = media.Path(name);
    const CommandResult r =
        RunVarnello({"render", media.Path("cam1.mp4"), media.Path("cam2.mp4"), "-q", "--preset", "ultrafast", "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const testing_support::StreamTags output = testing_support::TagsOf(out);
    // The values given to cam1 above, which must survive the encoding in both containers.
    EXPECT_EQ(output.range, 1);
    EXPECT_EQ(output.matrix, 1);
    EXPECT_EQ(output.primaries, 1);
    EXPECT_EQ(output.transfer, 1);
    if (std::string(name) == "out.mp4") {
      EXPECT_TRUE(output.has_display_matrix);
      // Angles are compared up to whole turns, since -90 and 270 are the same rotation: 270 + 90 +
      // 720 = 1080, and the remainder by 360 is 0.
      EXPECT_EQ(std::fmod(output.display_rotation - input.display_rotation + 720, 360), 0);
      // The control, clip1's steady tone, is its own noise floor: said first.
      EXPECT_EQ(testing_support::CommandMessages(r.err), testing_support::SteadyToneWarning("-21.1"));
    } else {  // Matroska as libav writes it has no place for it: said so
      // The messages are compared whole, so their order counts as well. The warning states cam1's
      // -90 degrees as the equivalent 270.
      EXPECT_EQ(testing_support::CommandMessages(r.err),
                testing_support::SteadyToneWarning("-21.1") + "varnello: warning: " + out +
                    ": this format does not carry clip1's display rotation (270 degrees); .mp4 and .mov do\n");
    }
  }
}

}  // namespace
