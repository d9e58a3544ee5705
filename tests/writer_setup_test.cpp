// Writers that cannot be set up say why in a plain line and leave nothing
// allocated (LeakSanitizer checks this in the sanitizer build); pictures of
// odd sizes keep every pixel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "common/interrupt.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "output/media_writer.h"
#include "output/open_writer.h"
#include "output/output_file.h"
#include "output/render.h"
#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

// Four frames at 25 fps: the size check, the frame count of 4 and the read of frame 3 in the tests
// below rest on that length. The pixel type is put in afterwards, over the one the description
// came with.
VideoInfo Picture(int width, int height, int pixel_type = CS_YV12) {
  VideoInfo vi = generated::VideoDescription(width, height, 25, 1, 4);
  vi.pixel_type = pixel_type;
  return vi;
}

VideoInfo WithSound(VideoInfo vi, int rate, int channels = 1, int sample_type = SAMPLE_INT16) {
  return generated::WithAudio(vi, rate, sample_type, channels);
}

// One way for the set-up of a writer to fail, with the exact line it must give.
struct SetupCase {
  const char* name;
  cli::output::Container container;
  VideoInfo vi;
  // Runs after the test has chosen its own preset, so a case can replace that too, as
  // unknown_x264_preset does.
  std::function<void(cli::output::WriterSettings&)> settings;
  std::string message;     // the whole message after "OUTPUT: ", or after nothing for settings
  bool write_only = true;  // false: the descriptor is opened for reading, so every write fails
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SetupCase; without it a failing case would be shown as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

void Defaults(cli::output::WriterSettings&) {}

class WriterSetup : public ::testing::TestWithParam<SetupCase> {};

// Opens a writer on /dev/null with the case's settings and compares the whole text of the
// exception. The stream is always named out.mkv, which is why the .mp4 cases expect that name in
// their messages as well.
TEST_P(WriterSetup, FailsWithAPlainLine) {
  const SetupCase& c = GetParam();
  cli::output::WriterSettings settings;
  settings.preset = "ultrafast";
  c.settings(settings);
  // A descriptor opened read-only refuses each write with EBADF, the "Bad file descriptor" that
  // header_cannot_be_written expects.
  const int fd = open("/dev/null", c.write_only ? O_WRONLY : O_RDONLY);
  ASSERT_GE(fd, 0);
  // Stays empty when nothing is thrown; as every case expects some text, a writer that opens after
  // all fails the comparison.
  std::string error;
  {
    // The inner block ends the stream's life before its descriptor is closed below.
    cli::output::OutputStream out(fd, "out.mkv");
    try {
      cli::output::OpenWriter(out, c.container, c.vi, settings);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  close(fd);
  EXPECT_EQ(error, c.message);
}

// The sizes sit just past each limit: 4x5 has an odd height for 4:2:0, 5x4 in YUY2 breaks only the
// width rule since its chroma is halved across but not down, and 16x10 interlaced splits into
// fields of 5 lines. Case names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, WriterSetup,
    ::testing::Values(
        SetupCase{"x264_one_pixel", cli::output::Container::kMatroska, Picture(1, 1), Defaults,
                  "out.mkv: x264 cannot encode 1x1 in this pixel type (width and height must be even); use --codec "
                  "ffv1 or .y4m"},
        SetupCase{"x264_odd_height", cli::output::Container::kMp4, Picture(4, 5), Defaults,
                  "out.mkv: x264 cannot encode 4x5 in this pixel type (width and height must be even); use --codec "
                  "ffv1 or .y4m"},
        SetupCase{"x264_yuy2_odd_width", cli::output::Container::kMatroska, Picture(5, 4, CS_YUY2), Defaults,
                  "out.mkv: x264 cannot encode 5x4 in this pixel type (the width must be even); use --codec ffv1 or "
                  ".y4m"},
        // Interlaced, each field is coded apart: 4:2:0 fields of even heights.
        SetupCase{"x264_interlaced_height", cli::output::Container::kMatroska, Picture(16, 10),
                  [](cli::output::WriterSettings& s) { s.tags.field_order = 2; },
                  "out.mkv: x264 cannot encode 16x10 interlaced in this pixel type (the height must be divisible by "
                  "4); use --codec ffv1 or .y4m"},
        SetupCase{"aac_at_384_khz", cli::output::Container::kMp4, WithSound(Picture(16, 16), 384000), Defaults,
                  "out.mkv: the aac encoder cannot take audio at 384000 Hz (it takes 96000, 88200, 64000, 48000, "
                  "44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350)"},
        SetupCase{"ffv1_in_mp4", cli::output::Container::kMp4, Picture(16, 16),
                  [](cli::output::WriterSettings& s) { s.video_codec = "ffv1"; },
                  "ffv1 cannot be stored in .mp4: use .mkv"},
        SetupCase{"audio_of_24_bits", cli::output::Container::kMatroska,
                  WithSound(Picture(16, 16), 48000, 1, SAMPLE_INT24), Defaults,
                  "out.mkv: audio must be 16- or 32-bit integer samples to be written"},
        SetupCase{"unknown_x264_preset", cli::output::Container::kMatroska, Picture(16, 16),
                  [](cli::output::WriterSettings& s) { s.preset = "warp"; },
                  "--preset warp: x264 knows ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, "
                  "veryslow, placebo"},
        // A failure once libav holds every context: they are given back too.
        SetupCase{"header_cannot_be_written", cli::output::Container::kMatroska, WithSound(Picture(16, 16), 48000),
                  Defaults, "out.mkv: Bad file descriptor", false}),
    [](const auto& info) { return std::string(info.param.name); });

// One colour in any pixel type and size: 4:2:0 chroma planes included.
class FlatClip : public frameserver::SourceClip {
 public:
  explicit FlatClip(const VideoInfo& vi) : SourceClip(vi) {}
  // Luma is 100 and both chroma planes 160, so a chroma sample read back as 160 cannot have come
  // from the luma plane.
  PVideoFrame GetFrame(int n, IScriptEnvironment*) override {
    PVideoFrame frame = VideoFrame::New(vi_, frameserver::FrameTag{1, n});
    for (int p = 0; p < frame->plane_count(); ++p) {
      const frameserver::PlaneLayout& layout = frame->layout(p);
      // Pitch times height covers the padding after each row too, leaving no byte of the plane
      // unset.
      std::memset(frame->data(p), p == 0 ? 100 : 160, static_cast<size_t>(layout.pitch) * layout.height);
    }
    return frame;
  }
  // Nothing to fill: the clips made here come from Picture, without WithSound.
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
};

struct SizeCase {
  int width, height;
};

class OddSizes : public ::testing::TestWithParam<SizeCase> {};

// A file that cannot be opened gives an empty string, which the size comparison then reports.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Checks the file twice: its header and length against numbers worked out here, then its pictures
// through FFMS2.
TEST_P(OddSizes, Yuv4mpeg2KeepsEveryPixelAndReadsBack) {
  const SizeCase& c = GetParam();
  MediaFolder folder;
  const std::string path = folder.Path("out.y4m");
  const VideoInfo vi = Picture(c.width, c.height);
  frameserver::ScriptEnvironment env;
  PClip clip(new FlatClip(vi));
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::output::Render(&env, clip, out, cli::output::Container::kY4m, {}, false);
  });
  const std::string header =
      "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) + " F25:1 Ip A0:0 C420jpeg\n";
  // Chroma sides round up: 3x5 gives 2x3, 6 bytes a plane, and 1x1 still has one sample in each.
  const size_t chroma = static_cast<size_t>((c.width + 1) / 2) * static_cast<size_t>((c.height + 1) / 2);
  // The 6 is the "FRAME" marker with its newline. For 3x5 a frame takes 6 + 15 + 2 * 6 = 33 bytes,
  // so four take 132 after the header; chroma rounded down would give 25 a frame.
  const size_t frame_size = 6 + static_cast<size_t>(c.width * c.height) + 2 * chroma;
  const std::string written = Contents(path);
  EXPECT_EQ(written.substr(0, header.size()), header);
  EXPECT_EQ(written.size(), header.size() + 4 * frame_size);
  // FFMS2 reads it back at its own size, chroma included.
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  PClip back(new cli::pictures::FfmsClip(path, options));
  EXPECT_EQ(back->GetVideoInfo().width, c.width);
  EXPECT_EQ(back->GetVideoInfo().height, c.height);
  EXPECT_EQ(back->GetVideoInfo().num_frames, 4);
  PVideoFrame frame = back->GetFrame(3, &env);
  const frameserver::PlaneLayout& u = frame->layout(1);
  EXPECT_EQ(u.row_size, (c.width + 1) / 2);
  EXPECT_EQ(u.height, (c.height + 1) / 2);
  // The last sample of the bottom chroma row, the first to go missing if an odd edge were cut off.
  // Rows are stepped by pitch, which may exceed row_size.
  EXPECT_EQ(frame->data(1)[static_cast<size_t>(u.height - 1) * u.pitch + u.row_size - 1], 160);
}

// FFV1 is lossless, so the sample can be compared exactly, and it takes the odd sizes that x264 is
// shown to refuse above.
TEST_P(OddSizes, Ffv1KeepsEveryPixelAndReadsBack) {
  const SizeCase& c = GetParam();
  MediaFolder folder;
  const std::string path = folder.Path("out.mkv");
  frameserver::ScriptEnvironment env;
  PClip clip(new FlatClip(Picture(c.width, c.height)));
  cli::output::WriterSettings settings;
  settings.video_codec = "ffv1";
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::output::Render(&env, clip, out, cli::output::Container::kMatroska, settings, false);
  });
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  PClip back(new cli::pictures::FfmsClip(path, options));
  EXPECT_EQ(back->GetVideoInfo().width, c.width);
  EXPECT_EQ(back->GetVideoInfo().height, c.height);
  PVideoFrame frame = back->GetFrame(3, &env);
  const frameserver::PlaneLayout& v = frame->layout(2);
  // The bottom right corner of the second chroma plane; the test before looks at the first.
  EXPECT_EQ(frame->data(2)[static_cast<size_t>(v.height - 1) * v.pitch + v.row_size - 1], 160);
}

// 1x1 is the smallest picture, 3x5 is odd both ways with unequal sides, and 2x2 is the even size
// where no rounding happens.
INSTANTIATE_TEST_SUITE_P(Sizes, OddSizes, ::testing::Values(SizeCase{1, 1}, SizeCase{3, 5}, SizeCase{2, 2}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
