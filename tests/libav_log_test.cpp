// libav's log as the command's own lines: what is kept, in what words, and
// no decoder's banner on standard error.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "libav/libav_log.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// A table of literals only: a namespace-scope array of aggregates holding
// std::string (as libav::LibavSource and std::optional<std::string> do) has
// its elements built at start-up, and GCC 12 at -O2 and above warns
// (-Wmaybe-uninitialized, inside basic_string.h) of the clean-up of
// elements not yet built, a false positive; the strings are made in the test.
struct LogCase {
  int level;
  const char* source_name;
  int source_category;
  const char* message;
  const char* kept;  // nullptr: dropped
};

const LogCase kLogCases[] = {
    // Banners and notes.
    {AV_LOG_INFO, "libdav1d", AV_CLASS_CATEGORY_DECODER, "libdav1d 1.0.0\n", nullptr},
    {AV_LOG_INFO, "libx264", AV_CLASS_CATEGORY_ENCODER, "profile High, level 1.0\n", nullptr},
    {AV_LOG_WARNING, "mp4", AV_CLASS_CATEGORY_MUXER, "Timestamps are unset in a packet\n", nullptr},
    // A damaged file's errors: the command says where reading fails itself.
    {AV_LOG_ERROR, "h264", AV_CLASS_CATEGORY_DECODER, "error while decoding MB 3 2\n", nullptr},
    {AV_LOG_ERROR, "mov,mp4,m4a,3gp,3g2,mj2", AV_CLASS_CATEGORY_DEMUXER, "moov atom not found\n", nullptr},
    // Why the output cannot be written.
    {AV_LOG_ERROR, "libx264", AV_CLASS_CATEGORY_ENCODER, "height not divisible by 2 (64x47)\n",
     "libav's libx264 encoder: height not divisible by 2 (64x47)"},
    {AV_LOG_ERROR, "mp4", AV_CLASS_CATEGORY_MUXER, "Could not find tag for codec ffv1\n",
     "libav's mp4 muxer: Could not find tag for codec ffv1"},
    // Whatever libav cannot go on after.
    {AV_LOG_FATAL, "h264", AV_CLASS_CATEGORY_DECODER, "  out of memory \n", "libav's h264 decoder: out of memory"},
    {AV_LOG_PANIC, "", 0, "Assertion x > 0 failed at a.c:1\n", "libav: Assertion x > 0 failed at a.c:1"},
    {AV_LOG_FATAL, "swscaler", AV_CLASS_CATEGORY_SWSCALER, "no context\n", "libav's swscaler: no context"},
    {AV_LOG_FATAL, "h264", AV_CLASS_CATEGORY_DECODER, " \n", nullptr},
    // A file's bytes in a message reach the terminal without control characters.
    {AV_LOG_ERROR, "mp4", AV_CLASS_CATEGORY_MUXER, "bad tag \x1b[31mred\n", "libav's mp4 muxer: bad tag ?[31mred"},
};

TEST(LibavLog, KeptAndWorded) {
  for (const LogCase& c : kLogCases) {
    SCOPED_TRACE(c.message);
    const std::optional<std::string> kept = c.kept ? std::optional<std::string>(c.kept) : std::nullopt;
    EXPECT_EQ(cli::libav::LibavLogLine(c.level, cli::libav::LibavSource{c.source_name, c.source_category}, c.message),
              kept);
  }
}

TEST(LibavLog, LevelNames) {
  EXPECT_EQ(cli::libav::LibavLevelNamed("quiet"), AV_LOG_QUIET);
  EXPECT_EQ(cli::libav::LibavLevelNamed("error"), AV_LOG_ERROR);
  EXPECT_EQ(cli::libav::LibavLevelNamed("info"), AV_LOG_INFO);
  EXPECT_EQ(cli::libav::LibavLevelNamed("trace"), AV_LOG_TRACE);
  EXPECT_EQ(cli::libav::LibavLevelNamed("INFO"), std::nullopt);
  EXPECT_EQ(cli::libav::LibavLevelNamed("32"), std::nullopt);
  EXPECT_EQ(cli::libav::LibavLevelNamed(""), std::nullopt);
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Through av_log itself: a message in parts is one line, and the codec
// context of a demuxer's parser (no codec, which libav calls an encoder) is
// not taken for an encoder.
TEST(LibavLog, ThroughAvLog) {
  cli::libav::InstallLibavLog();
  std::unique_ptr<AVCodecContext, CodecContextDeleter> parser(avcodec_alloc_context3(nullptr));
  std::unique_ptr<AVCodecContext, CodecContextDeleter> encoder(
      avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_FFV1)));
  ASSERT_TRUE(parser && encoder);
  parser->codec_id = AV_CODEC_ID_H264;
  testing::internal::CaptureStderr();
  av_log(parser.get(), AV_LOG_ERROR, "Invalid NAL unit size (%d > %d).\n", 0, 48);
  av_log(encoder.get(), AV_LOG_INFO, "a note\n");
  av_log(encoder.get(), AV_LOG_ERROR, "cannot take ");
  av_log(encoder.get(), AV_LOG_ERROR, "%s\n", "this");
  av_log(nullptr, AV_LOG_FATAL, "out of memory\n");
  const std::string err = testing::internal::GetCapturedStderr();
  av_log_set_callback(av_log_default_callback);
  EXPECT_EQ(err,
            "varnello: warning: libav's ffv1 encoder: cannot take this\n"
            "varnello: warning: libav: out of memory\n");
}

// AV1 cameras, which libav decodes with libdav1d where it has it: its
// version line is not the command's to print.
TEST(LibavLog, NoDecoderBannerOnStandardError) {
  if (!avcodec_find_encoder_by_name("libaom-av1")) GTEST_SKIP() << "this libav has no AV1 encoder";
  MediaFolder media;
  for (int camera : {1, 2}) {
    testing_support::EncodedCamera cam = testing_support::ConstantRate(25, 25, 1);
    cam.camera = camera;
    cam.width = 64;
    cam.height = 48;
    cam.codec = "libaom-av1";
    testing_support::WriteEncodedCamera(media.Path("cam" + std::to_string(camera) + ".mkv"), cam);
  }
  const std::vector<std::string> args = {
      "render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-q", "--preset", "ultrafast", "--reencode",
      "-o",     media.Path("out.mkv")};
  const CommandResult r = RunVarnello(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, testing_support::SteadyToneWarning("-21.0")) << r.err;  // the command's word on its control alone

  // Asked for, libav's own lines come through as libav words them.
  setenv("VARNELLO_LIBAV_LOG", "info", 1);
  const CommandResult raw = RunVarnello(args);
  unsetenv("VARNELLO_LIBAV_LOG");
  ASSERT_EQ(raw.exit_code, 0) << raw.err;
  EXPECT_NE(raw.err.find("[libx264 @ "), std::string::npos) << raw.err;
  EXPECT_EQ(testing_support::CommandMessages(raw.err), testing_support::SteadyToneWarning("-21.0"));
}

TEST(LibavLog, UnknownLevelWarnedAndIgnored) {
  MediaFolder media;
  testing_support::WriteCamera(media.Path("cam.mkv"), 1, 25, 64, 48);
  setenv("VARNELLO_LIBAV_LOG", "loud", 1);
  const CommandResult r = RunVarnello({"report", media.Path("cam.mkv"), media.Path("cam.mkv"), "-q"});
  unsetenv("VARNELLO_LIBAV_LOG");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("varnello: warning: VARNELLO_LIBAV_LOG=loud is not one of quiet, panic, fatal, error, "
                       "warning, info, verbose, debug, trace: ignored\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
