// Nothing of the recording is lost: the render keeps clip1's chroma
// subsampling and bit depth where the output's codec holds them (clip2 and
// --pad's black come in the same format), and its sound's depth and
// channels where FLAC and PCM hold them.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "output/native_format.h"
#include "output/writer_checks.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

using frameserver::HandedFormat;

// Tests how a picture or sound format is carried from the cameras to the output, from small parts
// up to whole commands. The first tests ask the output code directly which format it would choose,
// what it says is lost and which sizes it refuses, with formats given by libav name. The later
// ones write cameras into a fresh folder, run the program on them, then decode both its output and
// the cameras' own files and compare frame by frame or sample by sample. RenderPair links the two:
// its list tells which clip each output frame must be checked against. An empty format name stands
// for -1, no known format.
int Format(const std::string& name) { return name.empty() ? -1 : av_get_pix_fmt(name.c_str()); }
HandedFormat Handed(const std::string& name) { return HandedFormat(Format(name)); }

// A format that is not handed through has no libav name to look up, so it gets the text "-1". Two
// such formats then compare equal, and a failure prints names instead of numbers.
std::string NameOf(HandedFormat format) {
  return format.handed_through() ? av_get_pix_fmt_name(AVPixelFormat(format.libav_format())) : "-1";
}

// --- The choice of format, from what each encoder here takes ---

struct ChoiceCase {
  // Becomes the end of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  std::string source;  // libav's name; "" for not known
  cli::output::Container container;
  std::string codec;   // --codec: x264 or ffv1
  std::string handed;  // "" for the clip's own: the filter's own YV12
  std::string loss;    // FormatLoss's words, "" for nothing lost
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class FormatChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Runs the choice in its two steps: FormatsTaken lists what the container and codec accept, and
// HandedThroughFormat picks from that list for the source. FormatLoss then has to describe that
// same pick.
TEST_P(FormatChoice, KeepsWhatTheEncoderHolds) {
  const ChoiceCase& c = GetParam();
  cli::output::WriterSettings settings;
  settings.video_codec = c.codec;
  const HandedFormat handed =
      cli::output::HandedThroughFormat(Format(c.source), cli::output::FormatsTaken(c.container, settings));
  // Both sides go through NameOf, so an expected "" matches any result that is not handed through.
  EXPECT_EQ(NameOf(handed), NameOf(Handed(c.handed)));
  EXPECT_EQ(cli::output::FormatLoss(Format(c.source), handed), c.loss);
}

using cli::output::Container;
// The rows cover a format kept as it is, one widened and one narrowed. Widening is no loss: 9-bit
// goes to 10-bit and 4:1:1 to 4:2:2 with no words, while 12-bit to 10-bit must be reported. The
// full-range yuvj names count as their plain counterparts, so yuvj422p gives yuv422p. RGB, grey,
// semi-planar, alpha and unknown sources are not handed through.
INSTANTIATE_TEST_SUITE_P(
    Encoders, FormatChoice,
    ::testing::Values(ChoiceCase{"yuv420p_stays_the_filters", "yuv420p", Container::kMatroska, "x264", "", ""},
                      ChoiceCase{"full_range_420_is_420", "yuvj420p", Container::kMatroska, "x264", "", ""},
                      ChoiceCase{"full_range_422_is_422", "yuvj422p", Container::kMatroska, "x264", "yuv422p", ""},
                      ChoiceCase{"x264_420_10bit", "yuv420p10le", Container::kMatroska, "x264", "yuv420p10le", ""},
                      ChoiceCase{"x264_422_10bit", "yuv422p10le", Container::kMatroska, "x264", "yuv422p10le", ""},
                      ChoiceCase{"x264_444", "yuv444p", Container::kMp4, "x264", "yuv444p", ""},
                      ChoiceCase{"x264_12bit_as_10", "yuv422p12le", Container::kMatroska, "x264", "yuv422p10le",
                                 "4:2:2 12-bit as 4:2:2 10-bit"},
                      ChoiceCase{"x264_9bit_as_10", "yuv420p9le", Container::kMov, "x264", "yuv420p10le", ""},
                      ChoiceCase{"ffv1_422_12bit", "yuv422p12le", Container::kMatroska, "ffv1", "yuv422p12le", ""},
                      ChoiceCase{"ffv1_444_16bit", "yuv444p16le", Container::kNut, "ffv1", "yuv444p16le", ""},
                      ChoiceCase{"vp9_422_10bit", "yuv422p10le", Container::kWebm, "x264", "yuv422p10le", ""},
                      ChoiceCase{"y4m_422_10bit", "yuv422p10le", Container::kY4m, "x264", "yuv422p10le", ""},
                      ChoiceCase{"y4m_411_as_nearest", "yuv411p", Container::kY4m, "x264", "yuv422p", ""},
                      ChoiceCase{"rgb_is_converted", "rgb24", Container::kMatroska, "x264", "", ""},
                      ChoiceCase{"grey_is_converted", "gray10le", Container::kMatroska, "ffv1", "", ""},
                      ChoiceCase{"semi_planar_is_converted", "nv12", Container::kMatroska, "x264", "", ""},
                      ChoiceCase{"alpha_is_converted", "yuva420p", Container::kMatroska, "ffv1", "", ""},
                      ChoiceCase{"unknown_is_converted", "", Container::kMatroska, "x264", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name FormatChoice because the parameterized cases run under the suite
// name Encoders/FormatChoice.
TEST(FormatChoice, FallsBackToTheNearestTaken) {
  const int source = Format("yuv422p10le");
  // The match comes last in the list, so list order must not decide. nv16 is also 8-bit 4:2:2 but
  // semi-planar, and is passed over for the planar yuv422p. Keeping the 4:2:2 chroma at 8 bits is
  // as near as this list allows.
  const HandedFormat only_8bit =
      cli::output::HandedThroughFormat(source, {Format("nv16"), Format("yuv420p"), Format("yuv422p")});
  EXPECT_EQ(NameOf(only_8bit), "yuv422p");
  EXPECT_EQ(cli::output::FormatLoss(source, only_8bit), "4:2:2 10-bit as 4:2:2 8-bit");
  const HandedFormat only_420 = cli::output::HandedThroughFormat(source, {Format("yuv420p")});
  // 8-bit 4:2:0 is what the filter makes by itself, so the pick equals the default HandedFormat.
  // FormatLoss still has to report both the lost chroma and the lost depth.
  EXPECT_EQ(only_420, HandedFormat());
  EXPECT_EQ(cli::output::FormatLoss(source, only_420), "4:2:2 10-bit as 4:2:0 8-bit");
  // An empty list is valid input and gives the default too.
  EXPECT_EQ(cli::output::HandedThroughFormat(source, {}), HandedFormat());
}

// The tag joins the subsampling and, above 8 bits, a "p" with the depth: yuv444p12le gives 444p12.
// 8-bit 4:2:0 has its own tag, 420jpeg, and semi-planar nv12 has none, which shows as an empty
// string.
TEST(FormatChoice, Yuv4mpeg2TagsAreFfmpegs) {
  EXPECT_EQ(cli::output::Y4mColourSpace(Format("yuv420p")), "420jpeg");
  EXPECT_EQ(cli::output::Y4mColourSpace(Format("yuv422p")), "422");
  EXPECT_EQ(cli::output::Y4mColourSpace(Format("yuv420p10le")), "420p10");
  EXPECT_EQ(cli::output::Y4mColourSpace(Format("yuv444p12le")), "444p12");
  EXPECT_EQ(cli::output::Y4mColourSpace(Format("nv12")), "");
}

// x264 needs whole chroma pairs in the format it is given.
struct SizeCheckCase {
  const char* name;
  int width, height;
  std::string format;
  bool refused;
};
void PrintTo(const SizeCheckCase& c, std::ostream* os) { *os << c.name; }

class NativeSizeCheck : public ::testing::TestWithParam<SizeCheckCase> {};

TEST_P(NativeSizeCheck, FollowsTheHandedThroughFormat) {
  const SizeCheckCase& c = GetParam();
  VideoInfo vi{};
  vi.width = c.width;
  vi.height = c.height;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.num_frames = 1;
  // The clip itself is YV12 in each case, and only settings.native_format varies. The 4x5 case in
  // 4:2:2 passes only if the check goes by the native format, since the same size is refused as
  // 4:2:0.
  vi.pixel_type = CS_YV12;
  cli::output::WriterSettings settings;
  settings.native_format = Handed(c.format);
  bool refused = false;
  // A refusal is a std::runtime_error. An exception of another type is not caught here and fails
  // the test.
  try {
    cli::output::CheckWriterInput("out.mkv", cli::output::Container::kMatroska, vi, settings);
  } catch (const std::runtime_error&) {
    refused = true;
  }
  EXPECT_EQ(refused, c.refused);
}

// 4:2:2 halves the chroma's width only, so 5 wide is refused and 5 high is taken. 4:4:4 halves
// neither side, so 5x5 passes. 4:2:0 halves both, so 4x5 is refused for its height.
INSTANTIATE_TEST_SUITE_P(Formats, NativeSizeCheck,
                         ::testing::Values(SizeCheckCase{"odd_height_422", 4, 5, "yuv422p10le", false},
                                           SizeCheckCase{"odd_width_422", 5, 4, "yuv422p10le", true},
                                           SizeCheckCase{"odd_sides_444", 5, 5, "yuv444p10le", false},
                                           SizeCheckCase{"odd_height_420", 4, 5, "yuv420p10le", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Renders ---

constexpr int kFrames = 50;  // 2 s at 25 fps
// One pause long enough for --psec 0.5, after a first shot longer than the
// shortest (1 s): clip2 is shown after it.
const std::vector<generated::Segment> kSpeech = {{1.0, true}, {0.7, false}, {0.3, true}};

// The encoder is named as libav names it, such as libx265, unlike the program's own --codec
// values. Leaving out frames gives a camera as long as the speech of RenderPair.
struct Camera {
  std::string encoder, pixel_format;
  int frames = kFrames;
};

std::string WriteCamera(const MediaFolder& media, const std::string& name, int number, const Camera& c) {
  // The rate of 25/1 has to agree with the 25.0 in RenderPair: 50 frames are then 2 s, the length
  // of the speech.
  EncodedCamera cam = testing_support::ConstantRate(c.frames, 25, 1);
  cam.camera = number;
  cam.codec = c.encoder;
  cam.pixel_format = c.pixel_format;
  cam.audio_codec = "";
  const std::string path = media.Path(name);
  testing_support::WriteEncodedCamera(path, cam);
  return path;
}

// Renders the pair with the speech as control; gives each output frame's
// source from the report of the same inputs (and `input_options`).
std::vector<int> RenderPair(const MediaFolder& media, const std::string& cam1, const std::string& cam2,
                            const std::vector<std::string>& input_options, const std::string& out,
                            const std::vector<std::string>& render_options = {}) {
  const std::string speech = media.Path("speech.wav");
  // kSpeech adds up to 1.0 + 0.7 + 0.3 = 2.0 s, the same as 50 / 25.0. Its pause runs from 1.0 to
  // 1.7 s, longer than the 0.5 s asked for below.
  testing_support::WriteSpeechWav(speech, kSpeech, kFrames / 25.0);
  std::vector<std::string> inputs = {cam1, cam2, "-c", speech, "--psec", "0.5", "-q"};
  inputs.insert(inputs.end(), input_options.begin(), input_options.end());
  // The report and the render must get the same inputs, or the list of sources would not describe
  // the rendered frames. That is why an option that changes the cut belongs in input_options.
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender(inputs, out, render_options);
  // This function returns a value, and GoogleTest's ASSERT macros work only in void functions.
  // Throwing ends the test instead, with the command's own error text as the message.
  if (run.report.exit_code != 0) throw std::runtime_error(run.report.err);
  if (run.render.exit_code != 0) throw std::runtime_error(run.render.err);
  // One entry per output frame, holding the clip number, 1 or 2, that the callers compare with.
  return testing_support::SourcesFromReport(run.report.out, kFrames);
}

struct RenderCase {
  const char* name;
  Camera camera;
  std::string extension;  // of the output
  std::string codec;      // --codec for .mkv; "" for none
  // Describes the output's codec, not the camera's. The reference is the decoded camera file, so
  // even a lossy camera has to come back bit for bit from ffv1 or y4m.
  bool lossless;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class NativeRender : public ::testing::TestWithParam<RenderCase> {};

// The mean absolute difference of two pictures' samples: bytes, or 16-bit
// little-endian words where `wide`. Pictures of different sizes differ wholly.
double MeanDifference(const std::string& a, const std::string& b, bool wide) {
  // 1e9 is far above both limits used by the caller, so a mismatch in size always counts as a
  // wrong picture. Returning early for empty input also avoids dividing by zero.
  if (a.size() != b.size() || a.empty()) return 1e9;
  const size_t step = wide ? 2 : 1;
  double total = 0;
  for (size_t i = 0; i + step <= a.size(); i += step) {
    auto sample = [&](const std::string& s) {
      // The casts matter because char may be signed: a byte of 0xFF would otherwise read as -1.
      // The shift binds tighter than the OR, so the bytes 0x34 0x12 give 0x1234.
      return wide ? static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8 : static_cast<uint8_t>(s[i]);
    };
    total += std::abs(sample(a) - sample(b));
  }
  return total / static_cast<double>(a.size() / step);
}

TEST_P(NativeRender, KeepsTheCamerasFormatFrameByFrame) {
  const RenderCase& c = GetParam();
  MediaFolder media;
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, c.camera);
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, c.camera);
  const std::string out = media.Path("out." + c.extension);
  std::vector<std::string> options;
  // The y4m rows name no codec, and then neither --codec nor --preset is passed.
  if (!c.codec.empty()) options = {"--codec", c.codec, "--preset", "ultrafast"};
  const std::vector<int> sources = RenderPair(media, cam1, cam2, {}, out, options);
  // Without a frame from clip2 the comparison below would pass while checking clip1 alone.
  ASSERT_NE(std::count(sources.begin(), sources.end(), 2), 0);

  const testing_support::DecodedPictures output = testing_support::DecodedPicturesOf(out);
  EXPECT_EQ(output.pixel_format, c.camera.pixel_format);
  ASSERT_EQ(output.frames.size(), static_cast<size_t>(kFrames));
  // Index 0 holds clip1 and index 1 clip2, hence the source - 1 below.
  const std::vector<std::string> expected[2] = {testing_support::DecodedPicturesOf(cam1).frames,
                                                testing_support::DecodedPicturesOf(cam2).frames};
  // The table holds only 8-bit and 10-bit formats, so looking for "p10" is enough; a row of
  // another depth above 8 would need its own test here. The flag also sets the lossy limit: 1% of
  // 1024 is 10.24, and 1% of 256 is 2.56.
  const bool wide = c.camera.pixel_format.find("p10") != std::string::npos;
  int wrong = 0;
  for (int n = 0; n < kFrames; ++n) {
    const int source = sources[static_cast<size_t>(n)];
    const std::string& got = output.frames[static_cast<size_t>(n)];
    // Output frame n is compared with frame n of its source, because both cameras start together
    // and have the same rate. at() throws if a camera decoded to fewer frames than expected.
    const std::string& want = expected[source - 1].at(static_cast<size_t>(n));
    // Lossy: every plane in its place, the picture within 1% of full scale on average.
    const bool right = c.lossless ? got == want : MeanDifference(got, want, wide) < (wide ? 10.24 : 2.56);
    // The count goes up for each wrong frame, but only the first five are described, so a render
    // that is wrong throughout doesn't flood the log. The check after the loop gives the total.
    if (!right && wrong++ < 5) ADD_FAILURE() << "frame " << n << " is not frame " << n << " of clip" << source;
  }
  EXPECT_EQ(wrong, 0) << "of " << kFrames << " frames";
}

const Camera kHevc10{"libx265", "yuv420p10le"};
const Camera kH264_422_10{"libx264", "yuv422p10le"};
const Camera kFfv1_422_10{"ffv1", "yuv422p10le"};
const Camera kH264_444{"libx264", "yuv444p"};

// Each of the four cameras is rendered to x264, ffv1 and y4m. Only the x264 rows are compared with
// a tolerance.
INSTANTIATE_TEST_SUITE_P(Cameras, NativeRender,
                         ::testing::Values(RenderCase{"hevc_420_10bit_x264", kHevc10, "mkv", "x264", false},
                                           RenderCase{"hevc_420_10bit_ffv1", kHevc10, "mkv", "ffv1", true},
                                           RenderCase{"hevc_420_10bit_y4m", kHevc10, "y4m", "", true},
                                           RenderCase{"h264_422_10bit_x264", kH264_422_10, "mkv", "x264", false},
                                           RenderCase{"h264_422_10bit_ffv1", kH264_422_10, "mkv", "ffv1", true},
                                           RenderCase{"h264_422_10bit_y4m", kH264_422_10, "y4m", "", true},
                                           RenderCase{"ffv1_422_10bit_x264", kFfv1_422_10, "mkv", "x264", false},
                                           RenderCase{"ffv1_422_10bit_ffv1", kFfv1_422_10, "mkv", "ffv1", true},
                                           RenderCase{"ffv1_422_10bit_y4m", kFfv1_422_10, "y4m", "", true},
                                           RenderCase{"h264_444_x264", kH264_444, "mkv", "x264", false},
                                           RenderCase{"h264_444_ffv1", kH264_444, "mkv", "ffv1", true},
                                           RenderCase{"h264_444_y4m", kH264_444, "y4m", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NativeRender, SaysWhatTheEncoderCannotHold) {
  MediaFolder media;
  // 25 frames at 25 fps last 1 s, as long as the speech written below.
  const Camera twelve_bits{"ffv1", "yuv422p12le", 25};
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, twelve_bits);
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, twelve_bits);
  const std::string speech = media.Path("speech.wav");
  testing_support::WriteSpeechWav(speech, {{0.6, true}, {0.4, false}}, 1.0);  // quiet enough to show its floor
  const std::string out = media.Path("out.mkv");
  const CommandResult r =
      RunVarnello({"render", cam1, cam2, "-c", speech, "-o", out, "--preset", "ultrafast", "-q", "--reencode"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The whole text is compared, so this must be the only message. It names cam1 alone, although
  // cam2 has the same 12-bit format.
  EXPECT_EQ(
      testing_support::CommandMessages(r.err),
      "varnello: warning: " + cam1 + ": written 4:2:2 12-bit as 4:2:2 10-bit, the nearest that libx264 here takes\n");
  // Has to be read before the second render, which writes to the same path.
  EXPECT_EQ(testing_support::DecodedPicturesOf(out).pixel_format, "yuv422p10le");
  // Given, the pixel type is the output's, and nothing is said.
  const CommandResult given = RunVarnello({"render", cam1, cam2, "-c", speech, "-o", out, "--preset", "ultrafast",
                                           "--pixel-type", "YV12", "-q", "--reencode"});
  ASSERT_EQ(given.exit_code, 0) << given.err;
  EXPECT_EQ(testing_support::CommandMessages(given.err), "");
  // YV12 is planar 8-bit 4:2:0, which libav reads back as yuv420p.
  EXPECT_EQ(testing_support::DecodedPicturesOf(out).pixel_format, "yuv420p");
}

// The 16-bit little-endian samples of a plane of a packed 4:2:2 picture.
std::vector<int> Samples16(const std::string& picture, size_t from, size_t count) {
  // from counts bytes while count counts samples, so the picture must hold at least from + 2 *
  // count bytes; the indexing below does not check it.
  std::vector<int> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<uint8_t>(picture[from + 2 * i]) | static_cast<uint8_t>(picture[from + 2 * i + 1]) << 8;
  return samples;
}

constexpr int kWidth = 160, kHeight = 120;  // EncodedCamera's
// 160 x 120 gives 19200 samples: 38400 bytes in a 10-bit picture, 19200 in an 8-bit one.
constexpr size_t kLuma = static_cast<size_t>(kWidth) * kHeight;
constexpr size_t kChroma = kLuma / 2;  // each 4:2:2 chroma plane

TEST(NativeRender, Clip2ComesInClip1sFormat) {
  MediaFolder media;
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, kFfv1_422_10);
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, Camera{"libx264", "yuv420p"});
  // Y4M stores raw pictures, so clip1's frames can be required to come out identical.
  const std::string out = media.Path("out.y4m");
  const std::vector<int> sources = RenderPair(media, cam1, cam2, {}, out);
  const testing_support::DecodedPictures output = testing_support::DecodedPicturesOf(out);
  EXPECT_EQ(output.pixel_format, "yuv422p10le");
  ASSERT_EQ(output.frames.size(), static_cast<size_t>(kFrames));
  const std::vector<std::string> own1 = testing_support::DecodedPicturesOf(cam1).frames;
  const std::vector<std::string> own2 = testing_support::DecodedPicturesOf(cam2).frames;
  int shown2 = 0;
  for (int n = 0; n < kFrames; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::string& picture = output.frames[static_cast<size_t>(n)];
    if (sources[static_cast<size_t>(n)] == 1) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary pictures, as
      // EXPECT_EQ would.
      EXPECT_TRUE(picture == own1.at(static_cast<size_t>(n)));
      continue;
    }
    // clip2's 8-bit luma, converted to 10 bits: within a step of four times it.
    ++shown2;
    // Luma is the first plane, so it starts at byte 0. Only luma is checked, since going from
    // 4:2:0 to 4:2:2 resamples the chroma and leaves no exact values to expect.
    const std::vector<int> luma = Samples16(picture, 0, kLuma);
    const std::string& eight = own2.at(static_cast<size_t>(n));
    long off = 0;
    // Keeps the largest error rather than the mean, so a single bad sample fails the frame. An
    // 8-bit 100 should become about 400, and 396 to 404 is accepted.
    for (size_t i = 0; i < kLuma; ++i)
      off = std::max<long>(off, std::labs(luma[i] - 4 * static_cast<uint8_t>(eight[i])));
    EXPECT_LE(off, 4);
  }
  // Guards against a pass in which no converted frame was ever looked at.
  EXPECT_GT(shown2, 0);
}

TEST(NativeRender, ShowsClip1AtTenBitsWhereThePaddedClip2HasEnded) {
  MediaFolder media;
  const std::string cam1 = WriteCamera(media, "cam1.mkv", 1, kFfv1_422_10);
  Camera short_camera = kFfv1_422_10;
  // 20 frames end at 0.8 s, before the pause in the speech begins at 1.0 s.
  short_camera.frames = 20;
  const std::string cam2 = WriteCamera(media, "cam2.mkv", 2, short_camera);
  const std::string out = media.Path("out.y4m");
  // --pad goes in as an input option so that the report and the render both see it.
  const std::vector<int> sources = RenderPair(media, cam1, cam2, {"--pad"}, out);
  const testing_support::DecodedPictures output = testing_support::DecodedPicturesOf(out);
  EXPECT_EQ(output.pixel_format, "yuv422p10le");
  ASSERT_EQ(output.frames.size(), static_cast<size_t>(kFrames));
  // The switch to clip2 falls after its end: clip1 stays on, its own pictures, no black.
  EXPECT_EQ(std::count(sources.begin(), sources.end(), 2), 0);
  const std::vector<std::string> own1 = testing_support::DecodedPicturesOf(cam1).frames;
  // Starts at the first frame that clip2 no longer has, so frames 20 to 49 are compared with
  // clip1.
  for (int n = short_camera.frames; n < kFrames; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    EXPECT_TRUE(output.frames[static_cast<size_t>(n)] == own1.at(static_cast<size_t>(n)));
  }
}

// --- Sound ---

struct SoundCase {
  const char* name;
  std::string camera_codec;
  int bits, channels;
  std::string audio;                 // --audio
  std::string codec, sample_format;  // of the output, read back
  // Checked apart from the sample format because 24-bit sound decodes into s32 samples, and the
  // format alone would not tell 24 bits from 32.
  int output_bits;
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class NativeSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(NativeSound, ReadsBackSampleExact) {
  const SoundCase& c = GetParam();
  MediaFolder media;
  EncodedCamera cam = testing_support::ConstantRate(25, 25, 1);
  cam.codec = "ffv1";
  cam.audio_codec = c.camera_codec;
  cam.audio_bits = c.bits;
  cam.channels = c.channels;
  const std::string cam1 = media.Path("cam1.mkv");
  testing_support::WriteEncodedCamera(cam1, cam);
  // The same description is reused for the second camera, so these changes must come after cam1
  // has been written.
  cam.camera = 2;
  cam.audio_codec = "";
  const std::string cam2 = media.Path("cam2.mkv");
  testing_support::WriteEncodedCamera(cam2, cam);
  const std::string out = media.Path("out.mkv");
  const CommandResult r = RunVarnello({"render", cam1, cam2, "-o", out, "--codec", "ffv1", "--audio", c.audio, "-q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const testing_support::DecodedSound own = testing_support::DecodedSoundOf(cam1);
  const testing_support::DecodedSound output = testing_support::DecodedSoundOf(out);
  EXPECT_EQ(output.codec, c.codec);
  EXPECT_EQ(output.sample_format, c.sample_format);
  EXPECT_EQ(output.bits, c.output_bits);
  EXPECT_EQ(output.channels, c.channels);
  // Has to stop the test on a mismatch, since the loop indexes both lists by the length of the
  // first. It also shows that no sample is added or dropped.
  ASSERT_EQ(output.samples.size(), own.samples.size());
  size_t differing = 0;
  // Each comparison adds 0 or 1, which gives one count instead of a failure for each sample.
  for (size_t i = 0; i < own.samples.size(); ++i) differing += own.samples[i] != output.samples[i];
  EXPECT_EQ(differing, 0u) << "of " << own.samples.size() << " samples";
}

// The 24-bit six-channel rows cross PCM and FLAC in both directions. The 16-bit rows show that the
// depth is not widened on the way.
INSTANTIATE_TEST_SUITE_P(
    Depths, NativeSound,
    ::testing::Values(SoundCase{"pcm24_6ch_as_pcm", "pcm_s24le", 24, 6, "pcm", "pcm_s24le", "s32", 24},
                      SoundCase{"pcm24_6ch_as_flac", "pcm_s24le", 24, 6, "flac", "flac", "s32", 24},
                      SoundCase{"flac24_6ch_as_flac", "flac", 24, 6, "flac", "flac", "s32", 24},
                      SoundCase{"flac24_6ch_as_pcm", "flac", 24, 6, "pcm", "pcm_s24le", "s32", 24},
                      SoundCase{"flac16_stereo_stays_16", "flac", 16, 2, "flac", "flac", "s16", 16},
                      SoundCase{"pcm16_mono_stays_16", "pcm_s16le", 16, 1, "pcm", "pcm_s16le", "s16", 16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
