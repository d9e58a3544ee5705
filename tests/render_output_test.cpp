// What render says it wrote, output names matched in any case, the MOV and
// WebM outputs, and a pipe that carries the sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/pattern_clip.h"
#include "frameserver/audio_dub_clip.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "output/output_file.h"
#include "output/output_stream.h"
#include "output/render.h"
#include "pictures/ffms_clip.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using testing_support::CamerasOf;

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// The four cameras are written once and shared: each has 50 frames, 2 s at 25 fps. The 44k pair
// differs in its sound, and these files are only read by the tests.
class RenderOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 50);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 50);
    WriteCamera44k(media->Path("cam1-44k.mkv"), 1);
    WriteCamera44k(media->Path("cam2-44k.mkv"), 2);
  }
  // A camera with 44.1 kHz stereo sound, which Opus does not take as it is.
  static void WriteCamera44k(const std::string& path, int camera) {
    // Picture and sound are described by one VideoInfo, to which WithAudio adds 44100 Hz, 16-bit,
    // two channels for the tone.
    const VideoInfo vi = generated::VideoDescription(160, 120, 25, 1, 50);
    frameserver::ScriptEnvironment env;
    PClip clip(new cli::app::PatternClip(vi, std::to_string(camera), camera == 1 ? 0x3b6fb6 : 0x3a9d5d, camera));
    // The dub takes its picture from the pattern clip and its sound from the tone. The tone's
    // single sounding segment lasts 1e9 s, far beyond the 2 s of picture, so there is no pause
    // that could switch cameras.
    clip = new frameserver::AudioDubClip(
        clip, new generated::ToneBurstClip(generated::WithAudio(vi, 44100, SAMPLE_INT16, 2), {{1e9, true}}));
    cli::output::WriterSettings settings;
    settings.preset = "ultrafast";
    // The file is rendered inside the test process, not by running the program. The callback
    // borrows env, clip and settings by reference.
    cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
      cli::output::Render(&env, clip, out, cli::output::Container::kMatroska, settings, false);
    });
  }
  static void TearDownTestSuite() { delete media; }
  // No -c is passed, so clip1's own sound is the control. The exit code is left to the caller to
  // check, and "-" as output sends the video to standard output, which comes back in `out`.
  static CommandResult Render(const std::string& output) {
    return RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-q", "--preset", "ultrafast",
                        "-o", output});
  }
  static MediaFolder* media;
};
MediaFolder* RenderOutput::media = nullptr;

TEST_F(RenderOutput, SaysWhatItWroteAndTakesExtensionsInAnyCase) {
  MediaFolder out;
  for (const char* name : {"a.MKV", "b.Mp4", "c.Y4M"}) {
    SCOPED_TRACE(name);
    const CommandResult r = Render(out.Path(name));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The cameras' H.264, one camera throughout: copied whole into .mkv and .mp4.
    // clip1's sound, the control, is said after the first line: its FLAC copied into .mkv, encoded for .mp4.
    const std::string y4m = "c.Y4M", mkv = "a.MKV";
    // `name` is a char pointer, but y4m and mkv are std::string, so these comparisons go by
    // content; two plain pointers would be compared by address. The .Y4M output carries no sound,
    // hence no sound line for it.
    const std::string sound = name == y4m ? ""
                                          : "sound: clip1 " + media->Path("cam1.mkv") + " from 0.000 s, " +
                                                (name == mkv ? "copied" : "encoded as aac") + "\n";
    const std::string copied = name == y4m ? "" : "copied 100% of the frames; re-encoded 0 stretches around 0 cuts\n";
    // Standard output is compared whole, so the order of the lines counts too. 50 frames at 25 fps
    // make the 00:00:02.000.
    EXPECT_EQ(r.out, "wrote " + out.Path(name) + " (50 frames, 00:00:02.000)\n" + sound + copied);
    EXPECT_TRUE(std::filesystem::is_regular_file(out.Path(name)));
  }
  // On standard output the video is the output: the line goes to standard error.
  const CommandResult piped = Render("-");
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  // rfind from position 0 can match only at the very start, so this tests a prefix without
  // searching the video's bytes. With no --container, what goes to the pipe is YUV4MPEG2.
  EXPECT_EQ(piped.out.rfind("YUV4MPEG2 ", 0), 0u);
  // The cameras' steady tone, the control, is said to be its own noise floor first.
  EXPECT_EQ(piped.err, testing_support::SteadyToneWarning("-21.0") + "wrote standard output (50 frames, 00:00:02.000)\n");
}

struct Streams {
  std::string video, audio;  // codec names, "" for none
  int audio_rate = 0;
};

// A file that cannot be opened or analysed gives empty names and a rate of 0, which then fail the
// caller's comparisons.
Streams StreamsOf(const std::string& path) {
  AVFormatContext* raw = nullptr;
  Streams streams;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return streams;
  // The pointer is wrapped only after a successful open, as libavformat frees the context itself
  // when opening fails. From here on each return closes the file. The closing function wants a
  // pointer's address, so the lambda passes that of its own parameter.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return streams;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) streams.video = avcodec_get_name(p->codec_id);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      streams.audio = avcodec_get_name(p->codec_id);
      streams.audio_rate = p->sample_rate;
    }
  }
  return streams;
}


TEST_F(RenderOutput, MovWebmAndPipesCarryPictureAndSound) {
  MediaFolder out;
  // An empty `pipe` means the program writes the named file itself. The expected rate is the
  // output's: o44.webm starts from 44100 Hz sound and must come out at 48000.
  const struct {
    const char* name;
    const char* clip1;
    const char* clip2;
    std::vector<std::string> pipe;  // --container for -o -, written to `name`
    Streams expected;
  } cases[] = {
      {"o.mov", "cam1.mkv", "cam2.mkv", {}, {"h264", "aac", 48000}},
      {"o.webm", "cam1.mkv", "cam2.mkv", {}, {"vp9", "opus", 48000}},
      {"o44.webm", "cam1-44k.mkv", "cam2-44k.mkv", {}, {"vp9", "opus", 48000}},  // resampled for Opus
      {"pipe.mkv", "cam1.mkv", "cam2.mkv", {"--container", "mkv"}, {"h264", "flac", 48000}},
      {"pipe.nut", "cam1.mkv", "cam2.mkv", {"--container", "nut"}, {"h264", "pcm_s16le", 48000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = out.Path(c.name);
    std::vector<std::string> args = {"render", media->Path(c.clip1), media->Path(c.clip2), "-q", "--preset",
                                     "ultrafast", "-o", c.pipe.empty() ? path : "-"};
    args.insert(args.end(), c.pipe.begin(), c.pipe.end());
    const CommandResult r = RunVarnello(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The captured output may hold zero bytes, which std::string keeps. The temporary stream is
    // closed at the end of this statement, so the file is complete before StreamsOf opens it.
    if (!c.pipe.empty()) std::ofstream(path, std::ios::binary) << r.out;
    const Streams streams = StreamsOf(path);
    EXPECT_EQ(streams.video, c.expected.video);
    EXPECT_EQ(streams.audio, c.expected.audio);
    EXPECT_EQ(streams.audio_rate, c.expected.audio_rate);
    const std::vector<int> cameras = CamerasOf(path);
    // A wrong count is reported without stopping, as the loop below runs over the frames actually
    // found.
    EXPECT_EQ(cameras.size(), 50u);
    for (size_t n = 0; n < cameras.size(); ++n) ASSERT_EQ(cameras[n], 1) << "frame " << n;  // no pause: clip1
  }
  // With a file name as output, --container is refused with exit code 2, even though the name's
  // own extension is one render accepts.
  const CommandResult file_with_container = RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"),
                                                         "-q", "-o", out.Path("x.mkv"), "--container", "nut"});
  EXPECT_EQ(file_with_container.exit_code, 2);
  EXPECT_NE(file_with_container.err.find("--container is for -o -"), std::string::npos) << file_with_container.err;
}

}  // namespace
