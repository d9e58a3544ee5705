// Interlaced cameras: clip1's field order reaches every output the command
// writes, with both fields of each picture as they were; clip2's other field
// order is said in one line; the described cameras of report and plot carry
// it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "frameserver/host_environment.h"
#include "frameserver/host_error.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"
#include "timeline/inputs.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Cameras are written with this many pictures, and the render test asserts the same number back,
// so a frame dropped, doubled or left in a decoder fails there.
constexpr int kFrames = 25;
// ReadBackVideo copies kWidth bytes of every row, so a file given to it must be at least this
// wide. The even height gives both fields the same share: 60 rows of 160 samples.
constexpr int kWidth = 160, kHeight = 120;

// A file's video as libav reads it back: the stream's field order and, for
// each decoded frame, its interlaced flags and its luma rows.
struct ReadBack {
  // No AVFieldOrder value is -1, so this can't be mistaken for AV_FIELD_UNKNOWN, which is 0.
  int stream_field_order = -1;
  // Index n means the same decoded frame here and in luma, since each frame adds one entry to all
  // three.
  std::vector<bool> interlaced, top_first;
  std::vector<std::vector<uint8_t>> luma;  // kWidth x kHeight
};

// Decodes the whole file with libav's send and receive calls. The field order comes from the
// stream's parameters and the flags from the decoded frames, so a test can check what the
// container says apart from what the codec says.
ReadBack ReadBackVideo(const std::string& path) {
  const testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  AVFormatContext* format = opened.format.get();
  const AVCodecParameters* parameters = format->streams[opened.index]->codecpar;
  ReadBack back;
  back.stream_field_order = parameters->field_order;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) throw std::runtime_error(path + ": no decoder");
  // The owning pointers free the context, packet and frame if a later step throws.
  cli::libav::CodecContextPtr context(avcodec_alloc_context3(codec));
  testing_support::CheckLibav(avcodec_parameters_to_context(context.get(), parameters), path);
  // Has to be set before avcodec_open2, which is where the decoder sets up its threads.
  context->thread_count = 1;
  testing_support::CheckLibav(avcodec_open2(context.get(), codec, nullptr), path);
  cli::libav::PacketPtr packet(av_packet_alloc());
  cli::libav::FramePtr frame(av_frame_alloc());
  // Takes every frame the decoder has ready. Any negative result ends the loop, be it "needs more
  // input", end of stream or an error, so missing frames show only in the number collected.
  auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
#ifdef AV_FRAME_FLAG_INTERLACED
      // Newer libav keeps these as bits of AVFrame::flags and defines them as macros, which lets
      // the preprocessor choose; older headers have the separate members used below.
      back.interlaced.push_back((frame->flags & AV_FRAME_FLAG_INTERLACED) != 0);
      back.top_first.push_back((frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0);
#else
      back.interlaced.push_back(frame->interlaced_frame != 0);
      back.top_first.push_back(frame->top_field_first != 0);
#endif
      // Starts as zeros and has the full size whatever the frame's height, so FieldDifference can
      // index it without a check; rows a shorter picture lacks stay 0.
      std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight);
      // Copied row by row because linesize may include padding after the picture's width; the
      // stored rows have none.
      for (int y = 0; y < kHeight && y < frame->height; ++y)
        std::copy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                  frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + kWidth,
                  rows.begin() + static_cast<ptrdiff_t>(y) * kWidth);
      back.luma.push_back(std::move(rows));
      av_frame_unref(frame.get());
    }
  };
  // Frames are taken out after every packet, so the decoder has room for the next one and
  // avcodec_send_packet doesn't turn it away.
  while (av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == opened.index)
      testing_support::CheckLibav(avcodec_send_packet(context.get(), packet.get()), path);
    // Packets of other streams, such as sound, hold a reference too, so this runs whether or not
    // the packet was sent.
    av_packet_unref(packet.get());
    receive();
  }
  // A null packet starts the drain. Without it, frames the decoder holds back for reordering would
  // be missing from the end.
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return back;
}

// The mean absolute difference of one field's luma (rows `parity`, `parity`
// + 2 ...) between two pictures.
double FieldDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int parity) {
  // Parity 1 visits rows 1, 3 ... 119, so count ends at 60 * 160 = 9600. One row wrong by 96
  // throughout gives 160 * 96 / 9600 = 1.6. Averaging each field by itself keeps a damaged field
  // from being halved by an intact one.
  long total = 0, count = 0;
  for (int y = parity; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; ++x, ++count)
      total += std::abs(a[static_cast<size_t>(y * kWidth + x)] - b[static_cast<size_t>(y * kWidth + x)]);
  return static_cast<double>(total) / static_cast<double>(count);
}

struct Source {
  const char* name;
  const char* codec;
  int field_order;  // as written, AVFieldOrder; 0 progressive
};

// Tests below pick entries 0, 1 and 3 by position, so the order matters. Codec and field order
// together must stay unique, as SourceFile builds the file name from them and not from the name.
constexpr Source kSources[] = {
    {"x264 top field first", "libx264", AV_FIELD_TT},
    {"x264 bottom field first", "libx264", AV_FIELD_BB},
    {"MPEG-2 bottom field first", "mpeg2video", AV_FIELD_BB},
    {"x264 progressive", "libx264", 0},
};

// The first source's camera 1, with AV_FIELD_TT being 2, is "libx264-2-1.mkv".
std::string SourceFile(const Source& source, int camera) {
  return std::string(source.codec) + "-" + std::to_string(source.field_order) + "-" + std::to_string(camera) + ".mkv";
}

void WriteSource(const std::string& path, const Source& source, int camera) {
  EncodedCamera written = testing_support::ConstantRate(kFrames, 25, 1);
  written.camera = camera;
  written.width = kWidth;
  written.height = kHeight;
  written.codec = source.codec;
  written.field_order = source.field_order;
  testing_support::WriteEncodedCamera(path, written);
}

// The eight cameras (four sources, two cameras each) are encoded once per suite, not per test.
// FieldOrderOutput inherits the set-up, so its suite makes and deletes its own folder through the
// same pointer. Tests read these files and write their output to a folder of their own.
class FieldOrder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    for (const Source& source : kSources)
      for (int camera : {1, 2}) WriteSource(media->Path(SourceFile(source, camera)), source, camera);
  }
  static void TearDownTestSuite() { delete media; }
  static std::string Path(const Source& source, int camera) { return media->Path(SourceFile(source, camera)); }
  static MediaFolder* media;
};
MediaFolder* FieldOrder::media = nullptr;

// One row of the format table: the file name given to -o, the options added to the command, and
// what can be expected of that format.
struct Output {
  const char* name;
  std::vector<std::string> options;
  bool frames_flagged;          // the codec says per frame how its fields are coded (x264)
  bool says_which_field_first;  // false: the container only says "interlaced", with a warning
  // 0.0 demands identical samples, which uncompressed y4m and lossless ffv1 can meet; the lossy
  // formats get 3.0 levels.
  double most_difference;       // per field and frame, against clip1's decoded pictures
};

// Takes the parameter through WithParamInterface because FieldOrder already derives from Test;
// TestWithParam would bring in a second Test base.
class FieldOrderOutput : public FieldOrder, public ::testing::WithParamInterface<Output> {};

TEST_P(FieldOrderOutput, KeepsClip1sFieldOrderAndBothFields) {
  const Output& output = GetParam();
  MediaFolder out;
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    // The same path serves all four sources, so each render replaces the last and must be read
    // back before the next pass.
    const std::string path = out.Path(output.name);
    std::vector<std::string> args = {
        "render", Path(source, 1), Path(source, 2), "-q", "--preset", "ultrafast", "--reencode", "-o", path};
    args.insert(args.end(), output.options.begin(), output.options.end());
    const CommandResult r = RunVarnello(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // True just for an interlaced clip1 in a format that can't name the first field. It decides
    // both the extra warning and the AV_FIELD_UNKNOWN expected below.
    const bool unsaid = source.field_order != 0 && !output.says_which_field_first;
    // The control is clip1's steady tone, said to be its own noise floor.
    EXPECT_EQ(testing_support::CommandMessages(r.err),
              testing_support::SteadyToneWarning("-21.0") +
                  (unsaid ? "varnello: warning: " + path +
                                ": WebM says the pictures are interlaced but not which field comes first (clip1's: " +
                                (source.field_order == AV_FIELD_TT ? "top" : "bottom") + "); .mkv and .mp4 do\n"
                          : ""));
    const ReadBack rendered = ReadBackVideo(path);
    const ReadBack original = ReadBackVideo(Path(source, 1));
    if (unsaid) {
      EXPECT_EQ(rendered.stream_field_order, AV_FIELD_UNKNOWN);
    } else if (source.field_order != 0) {
      EXPECT_EQ(rendered.stream_field_order, source.field_order);
    } else {
      EXPECT_TRUE(rendered.stream_field_order == AV_FIELD_UNKNOWN ||
                  rendered.stream_field_order == AV_FIELD_PROGRESSIVE)
          << rendered.stream_field_order;
    }
    // These stop the test instead of only noting a failure, because the loop below uses one index
    // for both files.
    ASSERT_EQ(rendered.luma.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(original.luma.size(), static_cast<size_t>(kFrames));
    for (size_t n = 0; n < rendered.luma.size(); ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      if (output.frames_flagged) {
        EXPECT_EQ(rendered.interlaced[n], source.field_order != 0);
        // Which field is first is compared for interlaced sources only; bottom field first shows
        // as a false flag.
        if (source.field_order != 0) {
          EXPECT_EQ(rendered.top_first[n], source.field_order == AV_FIELD_TT);
        }
      }
      // No pause: every frame is clip1's, each field as it was (the bottom
      // one of an interlaced camera dark, which mixing would lighten).
      for (int parity : {0, 1})
        ASSERT_LE(FieldDifference(rendered.luma[n], original.luma[n], parity), output.most_difference)
            << "field " << parity;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FieldOrderOutput,
                         ::testing::Values(Output{"x264.mkv", {}, true, true, 3.0},
                                           Output{"ffv1.mkv", {"--codec", "ffv1"}, false, true, 0.0},
                                           Output{"out.y4m", {}, false, true, 0.0},
                                           Output{"out.mp4", {}, true, true, 3.0},
                                           Output{"out.mov", {}, true, true, 3.0},
                                           Output{"out.webm", {}, false, false, 3.0}),
                         [](const ::testing::TestParamInfo<Output>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "x264.mkv" becomes "x264_mkv".
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(FieldOrder, SaysWhereClip2sFieldOrderDiffers) {
  MediaFolder out;
  const Source& top = kSources[0];
  const Source& bottom = kSources[1];
  const Source& progressive = kSources[3];
  const struct {
    const Source& clip1;
    const Source& clip2;
    // Empty when the field orders agree and no such warning may appear.
    std::string message;  // after clip2's name
  } cases[] = {
      {top, bottom,
       ": interlaced, bottom field first, clip1 interlaced, top field first: "
       "the output takes clip1's field order\n"},
      {top, progressive, ": progressive, clip1 interlaced, top field first: the output takes clip1's field order\n"},
      {progressive, bottom,
       ": interlaced, bottom field first, clip1 progressive: "
       "the output takes clip1's field order\n"},
      {top, top, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip1.name) + " with " + c.clip2.name);
    const std::string path = out.Path("out.mkv");
    const CommandResult r = RunVarnello(
        {"render", Path(c.clip1, 1), Path(c.clip2, 2), "-q", "--preset", "ultrafast", "--reencode", "-o", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testing_support::CommandMessages(r.err),
              (c.message.empty() ? "" : "varnello: warning: " + Path(c.clip2, 2) + c.message) +
                  testing_support::SteadyToneWarning("-21.0"));  // the control, clip1's steady tone
    // Checked against clip1 alone: with a progressive clip1 and a bottom field first clip2,
    // AV_FIELD_BB in the output would fail.
    const int expected = c.clip1.field_order;
    const int written = ReadBackVideo(path).stream_field_order;
    if (expected != 0)
      EXPECT_EQ(written, expected);
    else
      EXPECT_TRUE(written == AV_FIELD_UNKNOWN || written == AV_FIELD_PROGRESSIVE) << written;
  }
}

// report and plot describe the cameras without decoding them: clip1's field
// order is there all the same, for the exports that say it.
TEST_F(FieldOrder, ReachesClip1TagsWhereCamerasAreOnlyDescribed) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    cli::timeline::InputOptions options;
    options.clip1 = Path(source, 1);
    options.clip2 = Path(kSources[3], 2);
    options.pictures_unread = true;
    const cli::timeline::Inputs inputs = cli::timeline::OpenInputs(options);
    // A progressive camera must be named AV_FIELD_PROGRESSIVE here; unlike in the rendered files
    // above, unknown isn't accepted.
    EXPECT_EQ(inputs.clip1_tags.field_order, source.field_order != 0 ? source.field_order : AV_FIELD_PROGRESSIVE);
    if (source.field_order == 0) {
      // Described, not indexed: its pictures cannot be decoded.
      frameserver::ScriptEnvironment env;
      // Stays empty if GetFrame returns normally, and then the search below fails the test.
      std::string error;
      try {
        inputs.clip1->GetFrame(0, &env);
      } catch (const frameserver::HostError& e) {
        error = e.what();
      }
      EXPECT_NE(error.find("the file is only described"), std::string::npos) << error;
    }
  }
}

}  // namespace
