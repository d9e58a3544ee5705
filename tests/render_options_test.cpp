// The render's options end to end: pixel types through YUV4MPEG2 and libav,
// the codecs, and the cameras that --trim and --scale make fit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// The speech file is written 10 s long to match, so changing this count means changing that length
// too. The shorter camera for --trim is derived from it, at 240 frames.
constexpr int kFrames = 250;  // 10 s at 25 fps

const auto& kSpeech = testing_support::kTwoPauseSpeech;
// With the program's default settings this speech shows camera 2 from frame 74 to 183 and camera 1
// elsewhere, so both switches also fall inside the 240 frames left by --trim.
int ExpectedCamera(int n) { return testing_support::CameraWithTwoPauseSpeech(n); }

struct Written {
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  std::vector<int> cameras;
};

// Reads the file twice: libavformat gives the codec names, then FfmsClip decodes each frame to
// tell which camera it shows. If libavformat cannot open the file, the names stay empty and the
// caller's comparisons fail.
Written Probe(const std::string& path) {
  Written written;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0) {
    if (avformat_find_stream_info(format, nullptr) >= 0) {
      // A stream that is not video is noted as audio, and a later stream of the same kind replaces
      // an earlier one. A file without sound leaves audio_codec empty, which is what the YUV4MPEG2
      // cases expect.
      for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        (p->codec_type == AVMEDIA_TYPE_VIDEO ? written.video_codec : written.audio_codec) =
            avcodec_get_name(p->codec_id);
      }
    }
    avformat_close_input(&format);
  }
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions options;
  // Asking for YV12 whatever chroma the file holds, be it C422 or C444, gives CameraOf the same
  // kind of picture in each case.
  options.pixel_type = CS_YV12;
  PClip clip(new cli::pictures::FfmsClip(path, options));
  written.width = clip->GetVideoInfo().width;
  written.height = clip->GetVideoInfo().height;
  for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n)
    written.cameras.push_back(testing_support::CameraOf(*clip->GetFrame(n, &env).get()));
  return written;
}

// A YUV4MPEG2 header is text ended by a newline with binary frames after it, so one getline takes
// just the header. A file that cannot be opened gives an empty string.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// The table below fills these fields by position, so a field added anywhere but at the end shifts
// the values in each row. A row that stops before `frames` expects kFrames.
struct OptionCase {
  const char* name;
  std::vector<std::string> options;
  std::string output;  // a file name
  std::string clip2 = "cam2.mkv";
  std::string y4m_chroma;  // the header's C tag; "" for libav outputs
  std::string video_codec, audio_codec;
  int frames = kFrames;
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// TEST_P and TEST_F both use this fixture, and googletest counts them as separate suites, so the
// media are written and deleted once for each. GetParam may be called only from the TEST_P.
class RenderOption : public ::testing::TestWithParam<OptionCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, kFrames);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, kFrames);
    testing_support::WriteCamera(media->Path("short.mkv"), 2, kFrames - 10);
    // Smaller than cam1's 160x120, so --scale has something to do; the case still expects 160x120
    // out.
    testing_support::WriteCamera(media->Path("small.mkv"), 2, kFrames, 96, 64);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* RenderOption::media = nullptr;

TEST_P(RenderOption, WritesWhatItSays) {
  const OptionCase& c = GetParam();
  MediaFolder out;
  const std::string path = out.Path(c.output);
  std::vector<std::string> args = {"render",
                                   media->Path("cam1.mkv"),
                                   media->Path(c.clip2),
                                   "-c",
                                   media->Path("speech.wav"),
                                   "-q",
                                   "--preset",
                                   "ultrafast",
                                   "-o",
                                   path};
  // The case's options go after the common arguments, so a row lists only what it adds.
  args.insert(args.end(), c.options.begin(), c.options.end());
  const CommandResult r = RunVarnello(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (!c.y4m_chroma.empty()) {
    EXPECT_EQ(FirstLine(path), "YUV4MPEG2 W160 H120 F25:1 Ip A0:0 " + c.y4m_chroma);
  }
  const Written written = Probe(path);
  EXPECT_EQ(written.video_codec, c.video_codec);
  EXPECT_EQ(written.audio_codec, c.audio_codec);
  EXPECT_EQ(written.width, 160);
  EXPECT_EQ(written.height, 120);
  // The size is asserted first because the loop indexes up to c.frames; a short output must stop
  // the test here.
  ASSERT_EQ(written.cameras.size(), static_cast<size_t>(c.frames));
  for (int n = 0; n < c.frames; ++n)
    ASSERT_EQ(written.cameras[static_cast<size_t>(n)], ExpectedCamera(n)) << "frame " << n;
}

// The first field becomes the test's name, so it must be unique and hold only letters, digits and
// underscores. The --trim row expects 240 frames because clip2 is short.mkv.
INSTANTIATE_TEST_SUITE_P(
    Options, RenderOption,
    ::testing::Values(
        OptionCase{"yuy2_through_y4m", {"--pixel-type", "YUY2"}, "o.y4m", "cam2.mkv", "C422", "rawvideo", ""},
        OptionCase{"rgb24_through_y4m", {"--pixel-type", "RGB24"}, "o.y4m", "cam2.mkv", "C444", "rawvideo", ""},
        OptionCase{"rgb32_through_y4m", {"--pixel-type", "RGB32"}, "o.y4m", "cam2.mkv", "C444", "rawvideo", ""},
        // The control's 16-bit LPCM, the output's sound, stays PCM in .mkv unless --audio says otherwise.
        OptionCase{"yuy2_through_libav", {"--pixel-type", "YUY2"}, "o.mkv", "cam2.mkv", "", "h264", "pcm_s16le"},
        OptionCase{"rgb24_through_libav", {"--pixel-type", "RGB24"}, "o.mkv", "cam2.mkv", "", "h264", "pcm_s16le"},
        OptionCase{"rgb32_through_libav_mp4", {"--pixel-type", "RGB32"}, "o.mp4", "cam2.mkv", "", "h264", "aac"},
        OptionCase{"audio_pcm", {"--audio", "pcm"}, "o.mkv", "cam2.mkv", "", "h264", "pcm_s16le"},
        OptionCase{"audio_flac", {"--audio", "flac"}, "o.mkv", "cam2.mkv", "", "h264", "flac"},
        OptionCase{"codec_ffv1", {"--codec", "ffv1"}, "o.mkv", "cam2.mkv", "", "ffv1", "pcm_s16le"},
        OptionCase{"trim_to_the_shortest", {"--trim"}, "o.mkv", "short.mkv", "", "h264", "pcm_s16le", kFrames - 10},
        OptionCase{"scale_clip2", {"--scale"}, "o.mkv", "small.mkv", "", "h264", "pcm_s16le"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO cannot be sought in: Matroska goes without going back, MP4 in fragments.
TEST_F(RenderOption, IntoAFifoAsIntoAPipe) {
  for (const char* name : {"o.mkv", "o.mp4"}) {
    SCOPED_TRACE(name);
    MediaFolder out;
    // Probe opens its file twice, which a FIFO's bytes, gone once read, would not allow. They are
    // saved to an ordinary file with the same extension.
    const std::string fifo = out.Path(name), copy = out.Path(std::string("copy-") + name);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to be
    // running before the render starts. It copies until the render closes its end.
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      std::ofstream(copy, std::ios::binary) << in.rdbuf();
    });
    const CommandResult r = RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c",
                                         media->Path("speech.wav"), "-q", "--preset", "ultrafast", "-o", fifo});
    // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread still
    // joinable would end the whole program. The copy is also complete only after this.
    reader.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Written written = Probe(copy);
    ASSERT_EQ(written.cameras.size(), static_cast<size_t>(kFrames));
    for (int n = 0; n < kFrames; ++n) ASSERT_EQ(written.cameras[static_cast<size_t>(n)], ExpectedCamera(n)) << n;
  }
}

// x264 writes lossless pictures only in High 4:4:4 Predictive: at --crf 0
// the cameras' packets are not copied, and the one line that says so names
// the profile, without x264's own complaint.
TEST_F(RenderOption, LosslessCrfNamesTheCamerasProfile) {
  MediaFolder out;
  const CommandResult r =
      RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", media->Path("speech.wav"), "-q",
                   "--preset", "ultrafast", "--crf", "0", "-o", out.Path("o.mkv")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Standard error is compared whole, so one more line from any source fails the test. The message
  // is expected even though -q is given.
  EXPECT_EQ(r.err,
            "varnello: re-encoding every frame: --crf 0 asks for lossless pictures, which x264 writes only in "
            "the High 4:4:4 Predictive profile, not " +
                media->Path("cam1.mkv") + "'s (Constrained Baseline)\n");
}

}  // namespace
