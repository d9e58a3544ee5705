// The control's sound decoded in chunks side by side: every sample, and so
// every frame's level, equals one decoder reading it straight through, and
// equals FFMS2's, which placed it before: sample 0 at the first picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/control_levels.h"
#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"
#include "sound/sound_reader.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "timeline/control_clip.h"

namespace {

using testing_support::EncodedCamera;
using testing_support::MediaFolder;

// The file is made in one of three ways, tried in this order: a non-empty transcoded_to wins, then
// looped, else the camera is written straight to its final path. A transcoded case leaves codec
// empty because the test replaces it with FLAC.
struct SoundCase {
  const char* name;
  std::string codec;
  int channels;
  std::string extension;
  double audio_start;  // seconds after the first picture (negative: before)
  // Made as FLAC, then its sound encoded again by the ffmpeg tool with this encoder.
  std::string transcoded_to = "";
  // Played twice, joined by the ffmpeg tool: the sound's times jump where the copies meet.
  bool looped = false;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name and
// not as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// Half a minute of speech with pauses.
std::vector<generated::Segment> Speech() {
  std::vector<generated::Segment> speech;
  for (int i = 0; i < 3; ++i)
    speech.insert(speech.end(), testing_support::kTwoPauseSpeech.begin(), testing_support::kTwoPauseSpeech.end());
  return speech;
}

// Reads from sample 0 into one int16_t per sample, so the clip must be 16-bit mono; stereo would
// write past the buffer. The count may exceed the clip's length.
std::vector<int16_t> Samples(const PClip& clip, int64_t count) {
  frameserver::ScriptEnvironment env;
  std::vector<int16_t> samples(static_cast<size_t>(count));
  clip->GetAudio(samples.data(), 0, count, &env);
  return samples;
}

// The readers compared differ only in their thread count, so a mismatch between them comes from
// how the decoding was split. An empty first_picture is for sound with no pictures to be placed
// against.
cli::sound::SoundReaderOptions Options(std::optional<cli::sound::StreamTime> first_picture, int threads) {
  cli::sound::SoundReaderOptions options;
  options.chunks.mix_to_mono = true;
  options.chunks.threads = threads;
  // At AAC's usual 1024 samples a packet, 23 packets are 23,552 samples, about half a second at 48
  // kHz, which makes some 61 chunks in 30 seconds.
  options.chunks.chunk_packets = 23;  // many joins in half a minute
  options.first_picture = first_picture;
  options.count = true;
  return options;
}

// Holds no shared state: each case makes its own media folder, so cases can run alone or in any
// order.
class ControlSoundDecoding : public ::testing::TestWithParam<SoundCase> {};

TEST_P(ControlSoundDecoding, EverySampleIsThatOfOneDecoderAndOfFfms2) {
  const SoundCase& c = GetParam();
  MediaFolder media;
  // 750 frames at 25 a second are 30 seconds of pictures.
  EncodedCamera camera = testing_support::ConstantRate(750, 25, 1);
  camera.width = 64;
  camera.height = 48;
  camera.audio_codec = c.codec;
  camera.channels = c.channels;
  camera.audio_start = c.audio_start;
  camera.speech = Speech();
  std::string path = media.Path("camera" + c.extension);
  if (!c.transcoded_to.empty()) {
    // FLAC is lossless, so the second encoder gets the samples as they were generated and the
    // sound is lossy only once.
    camera.audio_codec = "flac";
    const std::string made = media.Path("made.mkv");
    testing_support::WriteEncodedCamera(made, camera);
    // The case's text is pasted after -c:a, so it can carry further options as well as the
    // encoder's name, as "aac -aac_pns 1 -b:a 64k" does.
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i " + made + " -c:v copy -c:a " + c.transcoded_to + " " + path;
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  } else if (c.looped) {
    const std::string made = media.Path("made" + c.extension);
    testing_support::WriteEncodedCamera(made, camera);
    // -stream_loop counts the extra plays: 1 gives two copies, about 60 seconds.
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y -stream_loop 1 -i " + made + " -c copy " + path;
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  } else {
    testing_support::WriteEncodedCamera(path, camera);
  }

  cli::pictures::SourceOptions source;
  source.pixel_type = CS_YV12;
  source.mix_to_mono = true;
  // The plain pointer is kept for the members PClip doesn't offer. The PClip on the next line owns
  // the clip, so the pointer is good only while ffms lives.
  auto* indexed = new cli::pictures::FfmsClip(path, source);
  PClip ffms(indexed);
  const VideoInfo& vi = ffms->GetVideoInfo();
  // FFMS2's index supplies the first picture's time, so its clip has to be opened before any
  // SoundReader is made.
  const cli::sound::StreamTime first{indexed->first_picture_ticks(), indexed->frame_times().tick.num,
                                     indexed->frame_times().tick.den};
  auto sequential = std::make_unique<cli::sound::SoundReader>(path, Options(first, 1));
  // The length is checked here because the reader is moved into the clip on the next line.
  EXPECT_EQ(sequential->samples(), vi.num_audio_samples);
  PClip one(new cli::timeline::ControlClip(path, vi, indexed->frame_times(), std::move(sequential)));
  const int64_t count = vi.num_audio_samples + 4800;  // and silence past the end
  const std::vector<int16_t> expected = Samples(ffms, count), straight = Samples(one, count);
  frameserver::ScriptEnvironment env;
  const cli::analysis::ControlLevels levels = cli::analysis::MeasureControl(one, &env, false);
  EXPECT_EQ(levels.levels, cli::analysis::MeasureControl(ffms, &env, false).levels);

  // On 4 threads every chunk is decoded apart, AAC's checked for noise; on
  // 2, AAC by one decoder in order, other codecs in chunks side by side.
  for (int threads : {4, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    auto chunked = std::make_unique<cli::sound::SoundReader>(path, Options(first, threads));
    EXPECT_EQ(chunked->samples(), vi.num_audio_samples);
    PClip side_by_side(new cli::timeline::ControlClip(path, vi, indexed->frame_times(), std::move(chunked)));
    const std::vector<int16_t> chunks = Samples(side_by_side, count);
    // Stops at the first differing sample and names it, instead of printing two huge vectors. The
    // one-decoder check comes first, so a fault in joining chunks is told apart from a difference
    // with FFMS2.
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(straight[i], chunks[i]) << "sample " << i;
      ASSERT_EQ(expected[i], chunks[i]) << "sample " << i << " against FFMS2";
    }
    EXPECT_EQ(cli::analysis::MeasureControl(side_by_side, &env, false).levels, levels.levels);
  }
}

// The offsets fall between pictures: at 25 frames a second, 0.25 s is 6.25 frames and -0.3 s is
// 7.5 frames before the first.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ControlSoundDecoding,
    ::testing::Values(SoundCase{"aac_mono", "aac", 1, ".mp4", 0}, SoundCase{"aac_stereo", "aac", 2, ".mp4", 0},
                      SoundCase{"aac_before_the_pictures", "aac", 2, ".mp4", -0.3},
                      SoundCase{"aac_after_the_pictures_mkv", "aac", 1, ".mkv", 0.25},
                      SoundCase{"aac_joined_twice", "aac", 2, ".mp4", 0, "", true},
                      SoundCase{"aac_with_noise_substitution", "", 2, ".mp4", 0, "aac -aac_pns 1 -b:a 64k"},
                      SoundCase{"aac_without_noise_substitution", "", 1, ".mp4", 0, "aac -aac_pns 0"},
                      SoundCase{"flac_joined_twice", "flac", 1, ".mkv", 0, "", true},
                      SoundCase{"opus_mono", "libopus", 1, ".mkv", 0},
                      SoundCase{"opus_stereo", "libopus", 2, ".mkv", 0},
                      SoundCase{"opus_before_the_pictures", "libopus", 2, ".mkv", -0.3},
                      SoundCase{"mp3_mono", "", 1, ".mkv", 0, "libmp3lame"},
                      SoundCase{"mp3_stereo", "", 2, ".mkv", 0, "libmp3lame"},
                      SoundCase{"vorbis_stereo", "", 2, ".mkv", 0, "libvorbis"},
                      SoundCase{"flac_mono", "flac", 1, ".mkv", 0},
                      SoundCase{"flac_stereo_before_the_pictures", "flac", 2, ".mkv", -0.3},
                      SoundCase{"pcm_mono", "pcm_s16le", 1, ".mkv", 0},
                      SoundCase{"pcm_stereo_after_the_pictures", "pcm_s16le", 2, ".mov", 0.25},
                      SoundCase{"pcm_24_bit", "pcm_s24le", 2, ".mkv", 0},
                      SoundCase{"speex_stereo_with_silence_detection", "", 2, ".mkv", 0,
                                "libspeex -ar 16000 -vad 1 -dtx 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A WAV of its own: read as stored, from the first sample, as long as FFMS2 has it.
TEST(ControlSoundOfAWav, IsReadDirectlyWithFfms2sLength) {
  MediaFolder media;
  const std::string path = media.Path("speech.wav");
  testing_support::WriteSpeechWav(path, Speech(), 30);
  cli::pictures::SourceOptions source;
  source.pixel_type = CS_YV12;
  source.mix_to_mono = true;
  PClip ffms(new cli::pictures::FfmsClip(path, source));
  VideoInfo vi = ffms->GetVideoInfo();
  // A WAV has no picture to place sample 0 against, so no first picture is given.
  auto sound = std::make_unique<cli::sound::SoundReader>(path, Options(std::nullopt, 4));
  EXPECT_EQ(sound->samples(), vi.num_audio_samples);
  // With an empty VideoInfo and no frame times, the clip has only the reader to tell it about the
  // sound.
  PClip direct(new cli::timeline::ControlClip(path, VideoInfo{}, cli::probe::FrameTimes{}, std::move(sound)));
  // The 100 extra samples check that both clips also agree past the end.
  const int64_t count = vi.num_audio_samples + 100;
  EXPECT_EQ(Samples(direct, count), Samples(ffms, count));
}

}  // namespace
