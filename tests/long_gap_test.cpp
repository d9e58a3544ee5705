// A stretch without sound of an hour: a control whose timestamps jump an
// hour on after 3 s, and a camera whose sound starts an hour after its
// first picture. Reading across it costs the sound's own samples, never
// the hour's; and where the output is shorter than the stretch, which only
// broken timestamps give, report and render refuse it in one line with
// its times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sound/camera_sound.h"
#include "sound/sound_reader.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "timeline/control_clip.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;

constexpr int kRate = 48000;
constexpr double kHour = 3600;
constexpr int kSeconds = 8;  // of speech

// Eight seconds of speech as FLAC (talk to 2 s and from 4.4 s to 6.4 s), a
// control with its times jumping an hour on after 3 s, and two cameras of 10 s, the first with that speech an hour
// after its first picture.
class LongGapFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteSpeechWav(Path("speech.wav"), testing_support::kTwoPauseSpeech, kSeconds);
    testing_support::EncodedCamera camera = testing_support::ConstantRate(250, 25, 1);
    camera.width = 64;
    camera.height = 48;
    camera.audio_codec = "";
    testing_support::WriteEncodedCamera(Path("cam1.mkv"), camera);
    camera.camera = 2;
    testing_support::WriteEncodedCamera(Path("cam2.mkv"), camera);
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
    for (const std::string& command :
         {ffmpeg + "-i " + Path("speech.wav") + " -c:a flac " + Path("speech.mkv"),
          ffmpeg + "-i " + Path("speech.mkv") + " -c copy -bsf:a \"setts=ts='if(gte(PTS*TB,3),PTS+3600/TB,PTS)'\" " +
              Path("jumping.mkv"),
          ffmpeg + "-i " + Path("cam1.mkv") + " -itsoffset 3600 -i " + Path("speech.mkv") +
              " -map 0:v -map 1:a -c copy " + Path("late_sound.mkv")})
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() { delete media; }
  static std::string Path(const std::string& name) { return media->Path(name); }
  static MediaFolder* media;
};
MediaFolder* LongGapFiles::media = nullptr;

struct ReadCase {
  const char* name;
  const char* file;
  double moved_from;  // the sound from here on lies an hour later
  bool control;       // read as the control is (kept), else as a camera's sound
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LongGapRead : public LongGapFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LongGapRead, CostsTheSoundsSamplesNotTheGaps) {
  const ReadCase& c = GetParam();
  const std::string path = Path(c.file);
  cli::sound::SoundReaderOptions plain;
  plain.chunks.mix_to_mono = true;
  cli::sound::SoundReader speech_reader(Path("speech.wav"), plain);
  std::vector<int16_t> speech(kSeconds * kRate);
  speech_reader.Read(speech.data(), 0, kSeconds * kRate);

  std::vector<std::string> warnings;
  std::unique_ptr<cli::sound::SoundReader> sound =
      c.control ? cli::timeline::OpenControlSound(path, 1, std::nullopt, false)
                : cli::sound::OpenCameraSound(path, 1, cli::sound::StreamTime{0, 1, 1000}, 0, true, &warnings);
  ASSERT_NEAR(static_cast<double>(sound->samples()) / kRate, kHour + kSeconds, 0.1);
  auto read = [&](double from, double seconds) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
    sound->Read(samples.data(), static_cast<int64_t>(from * kRate), static_cast<int64_t>(samples.size()));
    return samples;
  };
  if (c.moved_from > 0) {
    const std::vector<int16_t> start = read(0, c.moved_from - 0.1);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), speech.begin()));
  }
  for (double at = c.moved_from + 0.1; at < c.moved_from + kHour - 0.1; at += 300) {
    const std::vector<int16_t> gap = read(at, 0.04);
    EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](int16_t s) { return s == 0; })) << at << " s";
  }
  const std::vector<int16_t> end = read(kHour + c.moved_from + 0.1, kSeconds - 0.1 - c.moved_from);
  EXPECT_TRUE(
      std::equal(end.begin(), end.end(), speech.begin() + static_cast<std::ptrdiff_t>((c.moved_from + 0.1) * kRate)));
  EXPECT_GT(*std::max_element(end.begin(), end.end()), 1000) << "no speech after the gap";
  // The speech itself takes 768 kB.
  EXPECT_LT(sound->kept_peak_bytes(), 2 << 20);
}

INSTANTIATE_TEST_SUITE_P(Stretches, LongGapRead,
                         ::testing::Values(ReadCase{"control_jumping_an_hour", "jumping.mkv", 3, true},
                                           ReadCase{"camera_sound_an_hour_late", "late_sound.mkv", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const char* command;  // report or render
  const char* clip1;
  const char* control;  // "": clip1's own sound
  const char* from;     // the start of the refused stretch, to the tenth of a second
  const char* to;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LongGapRefusal : public LongGapFiles, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LongGapRefusal, IsOneLineWithItsTimes) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> args = {c.command, Path(c.clip1), Path("cam2.mkv")};
  if (*c.control) args.insert(args.end(), {"-c", Path(c.control)});
  if (std::string(c.command) == "render") args.insert(args.end(), {"-o", Path("out.mkv")});
  const CommandResult result = testing_support::RunVarnello(args);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const std::string path = Path(*c.control ? c.control : c.clip1);
  const std::string head = "varnello: " + path + ": no sound from " + c.from, middle = " to " + std::string(c.to),
                    tail = " in its timestamps, longer than the output (00:00:10.000)\n";
  const std::string& err = result.err;
  EXPECT_EQ(err.rfind(head, 0), 0u) << err;
  EXPECT_EQ(err.find(middle), head.size() + 2) << err;
  ASSERT_GE(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LongGapRefusal,
    ::testing::Values(RefusalCase{"control_report", "report", "cam1.mkv", "jumping.mkv", "00:00:03.0", "01:00:03.0"},
                      RefusalCase{"control_render", "render", "cam1.mkv", "jumping.mkv", "00:00:03.0", "01:00:03.0"},
                      RefusalCase{"clip1s_sound_report", "report", "late_sound.mkv", "", "00:00:00.0", "01:00:00.0"},
                      RefusalCase{"clip1s_sound_render", "render", "late_sound.mkv", "", "00:00:00.0", "01:00:00.0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
