// Every written picture keeps its camera's shape: clip1's sample aspect
// ratio reaches the output's stream and container whichever way it is
// written (copied around re-encoded stretches, or every frame encoded), and
// --scale fits clip2 into clip1's frame as shown, with black bars around it
// (--stretch fills the frame), an interlaced clip2 scaled field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 250;      // the two-pause speech's 10 s
constexpr int kClip2Frame = 100;  // clip2 shows here (CameraWithTwoPauseSpeech)

struct Camera {
  const char* file;
  const char* codec;
  int camera;  // 1 speaks (the control), 2 is shown in the speech's middle
  int width, height;
  int sample_aspect_num, sample_aspect_den;
  int field_order;
  bool sample_aspect_in_stream = true;  // false: only the container says it
  int range = 0;                        // AVColorRange: 2 full
};

constexpr Camera kCameras[] = {
    {"anamorphic1.mkv", "libx264", 1, 96, 64, 32, 27, 0},  // 16:9 of non-square pixels
    {"anamorphic2.mkv", "libx264", 2, 96, 64, 32, 27, 0},
    {"container_only1.mkv", "libx264", 1, 96, 64, 32, 27, 0, false},  // the stream's headers say nothing
    {"container_only2.mkv", "libx264", 2, 96, 64, 32, 27, 0, false},
    {"container_only1.mp4", "libx264", 1, 96, 64, 32, 27, 0, false},  // MP4's pasp box alone
    {"container_only2.mp4", "libx264", 2, 96, 64, 32, 27, 0, false},
    {"mpeg2_1.mkv", "mpeg2video", 1, 96, 64, 32, 27, 0},  // as a 16:9 DVD camera's
    {"mpeg2_2.mkv", "mpeg2video", 2, 96, 64, 32, 27, 0},
    {"wide1.mkv", "libx264", 1, 128, 72, 0, 1, 0},  // 16:9, square pixels
    {"full_range1.mkv", "libx264", 1, 128, 72, 0, 1, 0, true, AVCOL_RANGE_JPEG},
    {"wide2.mkv", "libx264", 2, 128, 72, 0, 1, 0},
    {"square4x3_1.mkv", "libx264", 1, 64, 48, 0, 1, 0},
    {"square4x3_2.mkv", "libx264", 2, 64, 48, 0, 1, 0},
    {"pal_dv2.mkv", "libx264", 2, 90, 72, 16, 15, 0},              // 4:3 as PAL DV's 720x576
    {"ntsc_dv2.mkv", "libx264", 2, 90, 60, 8, 9, 0},               // 4:3 as NTSC DV's 720x480
    {"interlaced2.mkv", "libx264", 2, 64, 48, 0, 1, AV_FIELD_TT},  // bottom field dark
};

class PictureShape : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    for (const Camera& camera : kCameras) {
      EncodedCamera written = testing_support::ConstantRate(kFrames, 25, 1);
      written.camera = camera.camera;
      written.codec = camera.codec;
      written.width = camera.width;
      written.height = camera.height;
      written.sample_aspect_num = camera.sample_aspect_num;
      written.sample_aspect_den = camera.sample_aspect_den;
      written.field_order = camera.field_order;
      written.sample_aspect_in_stream = camera.sample_aspect_in_stream;
      written.range = camera.range;
      if (std::string(camera.file).find(".mp4") != std::string::npos) written.audio_codec = "aac";  // MP4's own
      if (camera.camera == 1) written.speech = testing_support::kTwoPauseSpeech;
      testing_support::WriteEncodedCamera(media->Path(camera.file), written);
    }
  }
  static void TearDownTestSuite() { delete media; }
  static std::string Path(const std::string& file) { return media->Path(file); }
  static CommandResult Render(const std::string& clip1, const std::string& clip2, const std::string& out,
                              const std::vector<std::string>& options) {
    std::vector<std::string> args = {"render",   Path(clip1), Path(clip2), "-q",
                                     "--preset", "ultrafast", "-o",        Path(out)};
    args.insert(args.end(), options.begin(), options.end());
    return RunVarnello(args);
  }
  static MediaFolder* media;
};
MediaFolder* PictureShape::media = nullptr;

// The sample aspect ratio of a file's video as libav guesses it (container, else stream).
AVRational StreamAspectOf(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  return av_guess_sample_aspect_ratio(opened.format.get(), opened.format->streams[opened.index], nullptr);
}

// Each decoded picture's sample aspect ratio, as its own stream's headers give it.
std::vector<AVRational> FrameAspectsOf(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  AVFormatContext* format = opened.format.get();
  const AVCodecParameters* parameters = format->streams[opened.index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) throw std::runtime_error(path + ": no decoder");
  cli::libav::CodecContextPtr context(avcodec_alloc_context3(codec));
  testing_support::CheckLibav(avcodec_parameters_to_context(context.get(), parameters), path);
  context->thread_count = 1;
  testing_support::CheckLibav(avcodec_open2(context.get(), codec, nullptr), path);
  cli::libav::PacketPtr packet(av_packet_alloc());
  cli::libav::FramePtr frame(av_frame_alloc());
  std::vector<AVRational> aspects;
  auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      aspects.push_back(frame->sample_aspect_ratio);
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == opened.index)
      testing_support::CheckLibav(avcodec_send_packet(context.get(), packet.get()), path);
    av_packet_unref(packet.get());
    receive();
  }
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return aspects;
}

struct AspectCase {
  const char* name;
  const char* clip1;
  const char* clip2;
  const char* out;
  std::vector<std::string> options;
  bool copies;  // the cameras' packets are copied around re-encoded stretches
  // The codec's own headers (H.264's, MPEG-2's) are checked in every
  // picture for this sample aspect (0:1: unsaid, as the camera's copied
  // ones are); not at all where num is -1.
  AVRational in_pictures;
  bool display_rounded = false;  // the container keeps it as a display size in whole pixels
};

void PrintTo(const AspectCase& c, std::ostream* out) { *out << c.name; }

class SampleAspect : public PictureShape, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(SampleAspect, OutputKeepsClip1sPixelShape) {
  const AspectCase& c = GetParam();
  const std::string out = std::string(c.name) + c.out;
  const CommandResult result = Render(c.clip1, c.clip2, out, c.options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const testing_support::CopiedShare share = testing_support::CopiedShareOf(result.out);
  ASSERT_EQ(share.printed, c.copies) << result.out << result.err;
  if (c.copies) {
    ASSERT_GT(share.stretches, 0) << result.out;
  }
  const AVRational stream = StreamAspectOf(Path(out));
  if (c.display_rounded) {
    // WebM says the shape by a display width in whole pixels: 96 pixels of 32:27 show 113.8 wide.
    EXPECT_NEAR(av_q2d(stream) * 96, 96.0 * 32 / 27, 0.5) << stream.num << ":" << stream.den;
  } else {
    EXPECT_EQ(stream.num, 32);
    EXPECT_EQ(stream.den, 27);
  }
  if (c.in_pictures.num < 0) return;
  // Copied and re-encoded pictures alike: the encoder's parameter sets say what the camera's do.
  const std::vector<AVRational> aspects = FrameAspectsOf(Path(out));
  ASSERT_EQ(static_cast<int>(aspects.size()), kFrames);
  int other = 0;
  for (const AVRational& aspect : aspects)
    if (aspect.num != c.in_pictures.num || (aspect.num != 0 && aspect.den != c.in_pictures.den)) ++other;
  EXPECT_EQ(other, 0) << "pictures of another sample aspect than " << c.in_pictures.num << ":" << c.in_pictures.den;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SampleAspect,
    ::testing::Values(
        AspectCase{"mpeg2_mp4", "mpeg2_1.mkv", "mpeg2_2.mkv", ".mp4", {}, false, {32, 27}},
        AspectCase{"mpeg2_mkv", "mpeg2_1.mkv", "mpeg2_2.mkv", ".mkv", {}, false, {32, 27}},
        AspectCase{"mpeg2_mov", "mpeg2_1.mkv", "mpeg2_2.mkv", ".mov", {}, false, {32, 27}},
        AspectCase{"mpeg2_webm", "mpeg2_1.mkv", "mpeg2_2.mkv", ".webm", {}, false, {-1, 1}, true},
        AspectCase{"mpeg2_y4m", "mpeg2_1.mkv", "mpeg2_2.mkv", ".y4m", {}, false, {-1, 1}},
        AspectCase{"mpeg2_ffv1", "mpeg2_1.mkv", "mpeg2_2.mkv", ".mkv", {"--codec", "ffv1"}, false, {-1, 1}},
        AspectCase{"copied_mp4", "anamorphic1.mkv", "anamorphic2.mkv", ".mp4", {}, true, {32, 27}},
        AspectCase{"copied_mkv", "anamorphic1.mkv", "anamorphic2.mkv", ".mkv", {}, true, {32, 27}},
        AspectCase{"copied_mov", "anamorphic1.mkv", "anamorphic2.mkv", ".mov", {}, true, {32, 27}},
        AspectCase{"reencoded_mp4", "anamorphic1.mkv", "anamorphic2.mkv", ".mp4", {"--reencode"}, false, {32, 27}},
        AspectCase{"container_only_copied_mp4", "container_only1.mkv", "container_only2.mkv", ".mp4", {}, true, {0, 1}},
        AspectCase{"pasp_only_copied_mkv", "container_only1.mp4", "container_only2.mp4", ".mkv", {}, true, {0, 1}},
        AspectCase{"container_only_reencoded_mkv",
                   "container_only1.mkv",
                   "container_only2.mkv",
                   ".mkv",
                   {"--reencode"},
                   false,
                   {32, 27}}),
    [](const ::testing::TestParamInfo<AspectCase>& info) { return std::string(info.param.name); });

// Where clip2's picture lies in clip1's frame, in clip1's pixels.
struct Area {
  int x, y, width, height;
};

struct FitCase {
  const char* name;
  const char* clip1;
  const char* clip2;
  std::vector<std::string> options;
  Area area;
  int black = 16;  // the bars' luma: clip1's range's black
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class ScaledShape : public PictureShape, public ::testing::WithParamInterface<FitCase> {};

// Luma and chroma outside the area are black (16 or full range's 0, and
// 128), exactly; the picture reaches each of the area's edges.
TEST_P(ScaledShape, Clip2FitsInsideClip1sFrame) {
  const FitCase& c = GetParam();
  const std::string out = std::string(c.name) + ".y4m";
  std::vector<std::string> options = {"--scale"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const CommandResult result = Render(c.clip1, c.clip2, out, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const testing_support::DecodedPictures pictures = testing_support::DecodedPicturesOf(Path(out));
  ASSERT_EQ(pictures.pixel_format, "yuv420p");
  ASSERT_GT(pictures.frames.size(), static_cast<size_t>(kClip2Frame));
  const std::string& frame = pictures.frames[kClip2Frame];
  int width = 0, height = 0;
  for (const Camera& camera : kCameras)
    if (camera.file == std::string(c.clip1)) width = camera.width, height = camera.height;
  ASSERT_EQ(frame.size(), static_cast<size_t>(width * height * 3 / 2));
  const Area& a = c.area;
  auto luma = [&](int x, int y) { return static_cast<uint8_t>(frame[static_cast<size_t>(y * width + x)]); };
  auto inside = [&](int x, int y) { return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height; };
  int bar_samples = 0, lit_bar_samples = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!inside(x, y)) ++bar_samples, lit_bar_samples += luma(x, y) != c.black;
  EXPECT_EQ(lit_bar_samples, 0) << "of " << bar_samples << " luma samples in the bars";
  const size_t chroma_plane = static_cast<size_t>(width / 2 * height / 2);
  int coloured_bar_samples = 0;
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x)
        if (!inside(2 * x, 2 * y) &&
            static_cast<uint8_t>(frame[static_cast<size_t>(width * height) + plane * chroma_plane +
                                       static_cast<size_t>(y * width / 2 + x)]) != 128)
          ++coloured_bar_samples;
  EXPECT_EQ(coloured_bar_samples, 0);
  // The mean luma along each edge of the area: the picture, not black.
  auto column_mean = [&](int x) {
    double sum = 0;
    for (int y = a.y; y < a.y + a.height; ++y) sum += luma(x, y);
    return sum / a.height;
  };
  auto row_mean = [&](int y) {
    double sum = 0;
    for (int x = a.x; x < a.x + a.width; ++x) sum += luma(x, y);
    return sum / a.width;
  };
  EXPECT_GT(column_mean(a.x), 40);
  EXPECT_GT(column_mean(a.x + a.width - 1), 40);
  EXPECT_GT(row_mean(a.y), 40);
  EXPECT_GT(row_mean(a.y + a.height - 1), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScaledShape,
    ::testing::Values(FitCase{"pillarbox_square_pixels", "wide1.mkv", "square4x3_2.mkv", {}, {16, 0, 96, 72}},
                      FitCase{"pillarbox_pal_dv", "wide1.mkv", "pal_dv2.mkv", {}, {16, 0, 96, 72}},
                      FitCase{"pillarbox_ntsc_dv", "wide1.mkv", "ntsc_dv2.mkv", {}, {16, 0, 96, 72}},
                      FitCase{"pillarbox_anamorphic_frame", "anamorphic1.mkv", "square4x3_2.mkv", {}, {12, 0, 72, 64}},
                      FitCase{"letterbox", "square4x3_1.mkv", "wide2.mkv", {}, {0, 6, 64, 36}},
                      FitCase{
                          "letterbox_yv12", "square4x3_1.mkv", "wide2.mkv", {"--pixel-type", "YV12"}, {0, 6, 64, 36}},
                      FitCase{"full_range_black", "full_range1.mkv", "square4x3_2.mkv", {}, {16, 0, 96, 72}, 0},
                      FitCase{"stretch_fills", "wide1.mkv", "square4x3_2.mkv", {"--stretch"}, {0, 0, 128, 72}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// clip2's bottom field is dark, its top field lit: scaled a field at a
// time, the rows of clip1's frame stay one field's or the other's.
TEST_F(PictureShape, InterlacedClip2IsScaledFieldByField) {
  const CommandResult result = Render("wide1.mkv", "interlaced2.mkv", "fields.y4m", {"--scale"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const testing_support::DecodedPictures pictures = testing_support::DecodedPicturesOf(Path("fields.y4m"));
  ASSERT_GT(pictures.frames.size(), static_cast<size_t>(kClip2Frame));
  const std::string& frame = pictures.frames[kClip2Frame];
  constexpr int kWidth = 128, kHeight = 72;
  double field_means[2] = {0, 0};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 16; x < 112; ++x)
      field_means[y % 2] += static_cast<uint8_t>(frame[static_cast<size_t>(y * kWidth + x)]);
  for (double& mean : field_means) mean /= (kHeight / 2) * 96;
  EXPECT_GT(field_means[0], 60) << "the top field's rows";
  EXPECT_LT(field_means[1], 24) << "the bottom field's rows";
}

TEST_F(PictureShape, StretchIsRefusedWithoutScale) {
  const CommandResult result = Render("wide1.mkv", "square4x3_2.mkv", "refused.mkv", {"--stretch"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("--stretch is for --scale"), std::string::npos) << result.err;
}

}  // namespace
