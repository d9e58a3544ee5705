// The output's sound is the control recording's own where the control is a
// file of its own (a lavalier's 24-bit WAV): its samples, placed where the
// control starts, kept at their depth in .mov and .mkv and turned into AAC,
// said so, in .mp4; its packets copied where they need no change. --sound
// clip1 keeps the camera's; the report names the sound; a control that ends
// a little before the cameras is taken as ending in silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kRate = 48000;
constexpr int kFrames = 100;         // the cameras': 4 s at 25 fps
constexpr double kLavSeconds = 5;    // the recorder's: started 0.5 s before the cameras
constexpr int64_t kLavLead = 24000;  // --offset-control -0.5, in samples

// The recorder's 24-bit sample `i`: a 440 Hz tone while the speaker talks
// (0 to 1.5 s and 2.5 s on, of its own time), and in every sample a ripple
// in the low 8 bits that a 16-bit path would lose.
int32_t LavSample(int64_t i) {
  const double seconds = static_cast<double>(i) / kRate;
  const bool talking = seconds < 1.5 || seconds >= 2.5;
  const double tone = talking ? 0.3 * std::sin(2 * M_PI * 440 * seconds) : 0;
  return static_cast<int32_t>(std::lround(tone * 8388607)) + static_cast<int32_t>((i * 37) % 200) - 100;
}

// A 24-bit 48 kHz WAV of `seconds` of LavSample; a second channel holds it negated.
void WriteLavWav(const std::string& path, double seconds, int channels = 1) {
  const uint32_t samples = static_cast<uint32_t>(seconds * kRate);
  std::string data;
  for (uint32_t i = 0; i < samples; ++i)
    for (int channel = 0; channel < channels; ++channel) {
      const uint32_t value = static_cast<uint32_t>(channel == 0 ? LavSample(i) : -LavSample(i));
      data += {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
               static_cast<char>((value >> 16) & 0xff)};
    }
  const uint16_t block = static_cast<uint16_t>(3 * channels);
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const std::string format =
      u16(1) + u16(static_cast<uint16_t>(channels)) + u32(kRate) + u32(kRate * block) + u16(block) + u16(24);
  const std::string body = "WAVE" + std::string("fmt ") + u32(16) + format + "data" + u32(samples * block) + data;
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(static_cast<uint32_t>(body.size())) << body;
}

class OutputSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    for (int camera = 1; camera <= 2; ++camera) {
      testing_support::EncodedCamera c = testing_support::ConstantRate(kFrames, 25, 1);
      c.camera = camera;
      c.width = 64;
      c.height = 48;
      c.keyframe_interval = 25;
      c.audio_codec = "aac";  // a steady tone: never quiet
      testing_support::WriteEncodedCamera(media->Path("cam" + std::to_string(camera) + ".mp4"), c);
    }
    WriteLavWav(media->Path("lav.wav"), kLavSeconds);
    WriteLavWav(media->Path("lav-3.9s.wav"), 3.9);
    WriteLavWav(media->Path("lav-3s.wav"), 3);
    WriteLavWav(media->Path("lav-stereo.wav"), kLavSeconds, 2);
  }
  static void TearDownTestSuite() { delete media; }

  static std::vector<std::string> Inputs(const std::string& lav, const std::string& offset,
                                         const std::string& psec = "0.5") {
    return {media->Path("cam1.mp4"),
            media->Path("cam2.mp4"),
            "-c",
            media->Path(lav),
            "--offset-control",
            offset,
            "--psec",
            psec,
            "-q"};
  }
  static CommandResult Render(const std::string& out, const std::string& offset, std::vector<std::string> more) {
    std::vector<std::string> args = {"render"};
    for (const std::string& arg : Inputs("lav.wav", offset)) args.push_back(arg);
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--preset", "ultrafast", "-o", out});
    return RunVarnello(args);
  }
  static MediaFolder* media;
};
MediaFolder* OutputSound::media = nullptr;

// The codec of a file's first sound stream, as libav names it.
std::string SoundCodecOf(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  return avcodec_get_name(opened.format->streams[opened.index]->codecpar->codec_id);
}

// A file's first sound stream as ffmpeg decodes it for a player, mono at
// 48 kHz, full scale 1: mean absolute sample from `from` to `to` seconds.
double MeanLevel(const std::string& path, double from, double to) {
  const testing_support::CommandResult decoded = testing_support::RunProgram(
      "ffmpeg",
      {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  std::vector<float> samples(decoded.out.size() / sizeof(float));
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * sizeof(float));
  double total = 0;
  const size_t first = static_cast<size_t>(from * kRate), last = static_cast<size_t>(to * kRate);
  EXPECT_GE(samples.size(), last);
  for (size_t i = first; i < last && i < samples.size(); ++i) total += std::fabs(samples[i]);
  return total / static_cast<double>(last - first);
}

struct RenderCase {
  const char* name;
  const char* extension;
  bool reencode;
  const char* offset;  // --offset-control
  const char* codec;   // the output's sound
  const char* how;     // the end of render's sound line
  bool note;           // the line that LPCM became AAC
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class OutputSoundRender : public OutputSound, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(OutputSoundRender, CarriesTheRecordersSamplesPlacedAsTheControl) {
  const RenderCase& c = GetParam();
  MediaFolder out;
  const std::string path = out.Path(std::string("out.") + c.extension);
  const CommandResult r =
      Render(path, c.offset, c.reencode ? std::vector<std::string>{"--reencode"} : std::vector<std::string>{});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string lav = media->Path("lav.wav");
  EXPECT_NE(r.out.find("\nsound: control " + lav + " from " + (std::string(c.offset) == "0" ? "0.000" : "-0.500") +
                       " s, " + c.how + "\n"),
            std::string::npos)
      << r.out;
  const std::string note = "varnello: " + lav + ": its LPCM sound is turned into AAC in " + path;
  EXPECT_EQ(r.err.find(note) != std::string::npos, c.note) << r.err;

  ASSERT_EQ(SoundCodecOf(path), c.codec);
  const int64_t lead = std::string(c.offset) == "0" ? 0 : kLavLead;
  if (std::string(c.codec) == "pcm_s24le") {
    const testing_support::DecodedSound sound = testing_support::DecodedSoundOf(path);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.bits, 24);
    // Every sample of the output's 4 s is the recorder's own, from where the output starts.
    ASSERT_GE(sound.samples.size(), static_cast<size_t>(4 * kRate));
    int differing = 0;
    for (int64_t i = 0; i < 4 * kRate; ++i)
      differing += sound.samples[static_cast<size_t>(i)] != LavSample(i + lead) * 256;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(sound.samples[kRate], LavSample(kRate + lead) * 256);
  } else {
    // AAC: the recorder's pause (1.0 to 2.0 s of the output) is quiet, its talk loud.
    EXPECT_GT(MeanLevel(path, 0.2, 0.8), 0.1);
    EXPECT_LT(MeanLevel(path, 1.2, 1.8), 0.001);
    EXPECT_GT(MeanLevel(path, 2.2, 3.8), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, OutputSoundRender,
    ::testing::Values(RenderCase{"mov", "mov", false, "-0.5", "pcm_s24le", "encoded as pcm_s24le", false},
                      RenderCase{"mov_reencoded", "mov", true, "-0.5", "pcm_s24le", "encoded as pcm_s24le", false},
                      RenderCase{"mkv", "mkv", false, "-0.5", "pcm_s24le", "encoded as pcm_s24le", false},
                      RenderCase{"mkv_reencoded", "mkv", true, "-0.5", "pcm_s24le", "encoded as pcm_s24le", false},
                      RenderCase{"mp4", "mp4", false, "-0.5", "aac", "encoded as aac", true},
                      RenderCase{"mp4_reencoded", "mp4", true, "-0.5", "aac", "encoded as aac", true},
                      // Starting with the output and outlasting it: the recorder's own packets.
                      RenderCase{"mov_packets_copied", "mov", false, "0", "pcm_s24le", "copied", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputSound, EveryChannelOfTheRecorderIsKept) {
  MediaFolder out;
  const std::string path = out.Path("out.mkv");
  std::vector<std::string> args = {"render"};
  for (const std::string& arg : Inputs("lav-stereo.wav", "-0.5")) args.push_back(arg);
  args.insert(args.end(), {"--reencode", "--preset", "ultrafast", "-o", path});
  const CommandResult r = RunVarnello(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const testing_support::DecodedSound sound = testing_support::DecodedSoundOf(path);
  EXPECT_EQ(sound.codec, "pcm_s24le");
  ASSERT_EQ(sound.channels, 2);
  ASSERT_GE(sound.samples.size(), static_cast<size_t>(2 * 4 * kRate));
  for (const int64_t at : {int64_t{0}, int64_t{kRate / 3}, int64_t{3 * kRate}}) {
    EXPECT_EQ(sound.samples[static_cast<size_t>(2 * at)], LavSample(at + kLavLead) * 256) << at;
    EXPECT_EQ(sound.samples[static_cast<size_t>(2 * at + 1)], -LavSample(at + kLavLead) * 256) << at;
  }
}

TEST_F(OutputSound, Clip1sSoundIsKeptWhereAsked) {
  MediaFolder out;
  for (const bool reencode : {false, true}) {
    SCOPED_TRACE(reencode ? "--reencode" : "smart");
    const std::string path = out.Path(reencode ? "reencoded.mkv" : "out.mkv");
    std::vector<std::string> more = {"--sound", "clip1"};
    if (reencode) more.push_back("--reencode");
    const CommandResult r = Render(path, "-0.5", more);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // clip1's AAC, copied as before where the render copies; FLAC where it encodes.
    EXPECT_NE(r.out.find("\nsound: clip1 " + media->Path("cam1.mp4") + " from 0.000 s, " +
                         (reencode ? "encoded as flac" : "copied") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(SoundCodecOf(path), reencode ? "flac" : "aac");
    // The camera's steady tone, where the recorder pauses too.
    EXPECT_GT(MeanLevel(path, 1.2, 1.8), 0.01);
  }
}

TEST_F(OutputSound, ReportNamesTheSound) {
  const struct {
    std::vector<std::string> more;
    std::string sound;
  } cases[] = {
      {{}, R"("sound": {"source": "control", "path": ")" + media->Path("lav.wav") + R"(", "offset": -0.500000})"},
      {{"--sound", "clip1"},
       R"("sound": {"source": "clip1", "path": ")" + media->Path("cam1.mp4") + R"(", "offset": 0.000000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    std::vector<std::string> args = {"report"};
    for (const std::string& arg : Inputs("lav.wav", "-0.5")) args.push_back(arg);
    args.insert(args.end(), {"--format", "json"});
    args.insert(args.end(), c.more.begin(), c.more.end());
    const CommandResult r = RunVarnello(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.sound), std::string::npos) << r.out;
  }
  // The text report says it in a line of its own.
  std::vector<std::string> text = {"report"};
  for (const std::string& arg : Inputs("lav.wav", "-0.5")) text.push_back(arg);
  const CommandResult said = RunVarnello(text);
  ASSERT_EQ(said.exit_code, 0) << said.err;
  EXPECT_NE(said.out.find("\nsound: control lav.wav, from -0.500 s\n"), std::string::npos) << said.out;
  // -c naming clip2 is a camera's sound: taken where asked.
  const CommandResult clip2 = RunVarnello({"report", media->Path("cam1.mp4"), media->Path("cam2.mp4"), "-c",
                                           media->Path("cam2.mp4"), "--sound", "control", "-q", "--format", "json"});
  ASSERT_EQ(clip2.exit_code, 0) << clip2.err;
  EXPECT_NE(clip2.out.find(R"("sound": {"source": "control", "path": ")" + media->Path("cam2.mp4")), std::string::npos)
      << clip2.out;
  // Without a control there is no other sound to take.
  const CommandResult none =
      RunVarnello({"report", media->Path("cam1.mp4"), media->Path("cam2.mp4"), "--sound", "control", "-q"});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.err.find("--sound control: give the control's file with -c"), std::string::npos) << none.err;
}

TEST_F(OutputSound, AControlTailShorterThanAPauseIsTakenAsSilence) {
  const std::string covers = ": the control's sound covers 0.000 to ";
  const struct {
    const char* lav;
    const char* psec;
    int exit_code;
    std::string message;
  } cases[] = {
      {"lav-3.9s.wav", "0.5", 0,
       "varnello: warning: " + media->Path("lav-3.9s.wav") + covers +
           "3.900 s of the output's 0.000 to 4.000 s: the last 0.100 s, shorter than a pause (--psec 0.5), is taken "
           "as silence\n"},
      {"lav-3.9s.wav", "0.05", 1, "varnello: " + media->Path("lav-3.9s.wav") + covers + "3.900 s"},
      {"lav-3s.wav", "0.5", 1,
       "varnello: " + media->Path("lav-3s.wav") + covers +
           "3.000 s of the output's 0.000 to 4.000 s: the rest would be taken as a pause"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lav) + " --psec " + c.psec);
    std::vector<std::string> args = {"report"};
    for (const std::string& arg : Inputs(c.lav, "0", c.psec)) args.push_back(arg);
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
