/*
 * Makes camera files whose pictures tell which camera and frame they are, and reads that back from
 * a rendered output. Paint gives each camera a hue and writes the frame number in bright and dark
 * cells; HueOf and CellNumber read the two again, so painting and reading have to share their
 * constants and cell sizes. WriteConversationCameras encodes such files, and
 * CachedConversationCameras keeps one set for each distinct choice of options. CheckCameraFrames
 * decodes cameras and output, finds the camera picture nearest to each output picture, and holds
 * it against a plan such as PlannedFrames builds.
 */
#include "tests/support/conversation_cameras.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "probe/file_timecode.h"
#include "probe/timecode_clock.h"
#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/smart_render_check.h"
#include "tests/support/test_media.h"

namespace testing_support {
namespace {

// Each camera's hue (U, V): far enough apart that an encode cannot move one to another.
constexpr int kHues[4][2] = {{96, 176}, {176, 96}, {96, 96}, {168, 168}};
// Luma levels. Cells are read against the midpoint of bright and dark, 125, so a cell's mean can
// drift by up to 95 before its bit flips.
constexpr int kBackground = 110, kBright = 220, kDark = 30;
// The frame number in 24 cells, 8 across and 3 down, over the upper half
// of the picture; the lower half has a bar that moves, as a picture does.
constexpr int kColumns = 8, kRows = 3, kInset = 3;

// Rounds down: a width of 100 gives cells of 12, and the 4 columns left over stay background.
int CellWidth(int width) { return width / kColumns; }
int CellHeight(int height) { return height / (2 * kRows); }

void Paint(int width, int height, int camera, int frame, uint8_t* planes[3], const int pitches[3]) {
  const int cell_w = CellWidth(width), cell_h = CellHeight(height);
  // Moves 3 pixels a frame and wraps round: at width 64, frame 21 has it at 63, cut off by the
  // edge, and frame 22 at 2.
  const int bar = (frame * 3) % width;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = planes[0] + static_cast<ptrdiff_t>(y) * pitches[0];
    for (int x = 0; x < width; ++x) {
      int luma = kBackground;
      if (y < kRows * cell_h && x < kColumns * cell_w) {
        // Bit 0 is the top left cell and bits run along the rows: frame 9 lights cells 0 and 3 of
        // the first row, frame 256 the first cell of the second.
        const int bit = (y / cell_h) * kColumns + x / cell_w;
        luma = (frame >> bit) & 1 ? kBright : kDark;
      } else if (y >= height / 2 && x >= bar && x < bar + 8) {
        luma = 180;
      }
      row[x] = static_cast<uint8_t>(luma);
    }
  }
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < height / 2; ++y)
      std::fill_n(planes[p] + static_cast<ptrdiff_t>(y) * pitches[p], width / 2,
                  static_cast<uint8_t>(kHues[camera][p - 1]));
}

// A decoded picture's shape: luma plane, then the two chroma planes.
struct Shape {
  // Planes are packed with no padding between rows. The halves are exact only for even sizes,
  // which WriteConversationCameras insists on.
  int width = 0, height = 0;
  size_t luma() const { return static_cast<size_t>(width) * height; }
  size_t chroma() const { return static_cast<size_t>(width / 2) * (height / 2); }
  size_t bytes() const { return luma() + 2 * chroma(); }
};

// Bytes are read as unsigned, since a plain char may be signed and turn 220 into -36. An empty
// range gives 0 instead of dividing by zero.
double MeanOf(const std::string& picture, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<unsigned char>(picture[i]);
  return count > 0 ? sum / static_cast<double>(count) : 0;
}

// 128 in both is colourless.
struct Hue {
  double u = 128, v = 128;
};
Hue HueOf(const std::string& picture, const Shape& shape) {
  return {MeanOf(picture, shape.luma(), shape.chroma()),
          MeanOf(picture, shape.luma() + shape.chroma(), shape.chroma())};
}

// No painted picture passes for black: its lower half is at least 110 and its upper half at least
// 30, a mean of about 70, and its hue lies 32 or more from 128 in both U and V.
bool IsBlack(const std::string& picture, const Shape& shape) {
  const Hue hue = HueOf(picture, shape);
  return MeanOf(picture, 0, shape.luma()) < 40 && std::abs(hue.u - 128) < 12 && std::abs(hue.v - 128) < 12;
}

// The frame number that the cells say, reading each cell's middle.
int CellNumber(const std::string& picture, const Shape& shape) {
  const int cell_w = CellWidth(shape.width), cell_h = CellHeight(shape.height);
  int number = 0;
  for (int bit = 0; bit < kColumns * kRows; ++bit) {
    // Leaves out 3 pixels on each side, where an encode blurs one cell into the next. The smallest
    // cells, 8x8 in a 64x48 picture, still have 2x2 pixels to read.
    const int x0 = (bit % kColumns) * cell_w + kInset, y0 = (bit / kColumns) * cell_h + kInset;
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y0 + cell_h - 2 * kInset; ++y)
      for (int x = x0; x < x0 + cell_w - 2 * kInset; ++x, ++count)
        sum += static_cast<unsigned char>(picture[static_cast<size_t>(y) * shape.width + x]);
    if (count > 0 && sum / count > (kBright + kDark) / 2.0) number |= 1 << bit;
  }
  return number;
}

// The PSNR of two equal pictures is infinite, which would print as no useful number.
std::string Decibels(double psnr) {
  if (std::isinf(psnr)) return "identical";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", psnr);
  return text;
}

std::vector<int16_t> WavSamples(const std::string& path) {
  const OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  const AVCodecParameters* parameters = opened.format->streams[opened.index]->codecpar;
  // The samples are handed on without their rate or channel count, so another format would play at
  // the wrong speed or mix up its channels.
  if (parameters->sample_rate != 48000 || parameters->ch_layout.nb_channels != 1)
    throw std::runtime_error(path + ": a camera's sound must be 48 kHz mono");
  const DecodedSound sound = DecodedSoundOf(path);
  std::vector<int16_t> samples(sound.samples.size());
  // Keeps the upper 16 bits of the decoded sample: 0x12340000 becomes 0x1234.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(sound.samples[i] >> 16);
  return samples;
}

}  // namespace

std::string PaintedPicture(int width, int height, int camera, int frame) {
  const Shape shape{width, height};
  std::string picture(shape.bytes(), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(picture.data());
  uint8_t* planes[3] = {bytes, bytes + shape.luma(), bytes + shape.luma() + shape.chroma()};
  // Here a row is exactly as long as the picture is wide. An encoder's frame may have longer rows,
  // which is why Paint takes the pitches from its caller.
  const int pitches[3] = {width, width / 2, width / 2};
  Paint(width, height, camera, frame, planes, pitches);
  return picture;
}

// Adds the camera's start in whole frames and turns the sum back into a timecode, so that seconds
// and minutes carry over. Drop-frame counting stays as the given timecode has it. Throws where
// options.timecode cannot be read.
std::string CameraTimecode(const ConversationCameraOptions& options, int start_frame) {
  const std::optional<cli::probe::FileTimecode> timecode = cli::probe::ParseTimecode(options.timecode);
  if (!timecode) throw std::runtime_error("not a timecode: " + options.timecode);
  const int base = cli::probe::TimecodeBase({options.fps_num, options.fps_den});
  return cli::probe::TimecodeOfFrame(timecode->FrameCount(base) + start_frame, base, timecode->drop_frame);
}

// The order of options.cameras matters: the index picks the hue, of which there are four, and
// CheckCameraFrames reports cameras by their place in its own list, so the paths should go there
// in the order returned.
std::vector<std::string> WriteConversationCameras(const std::string& folder, const ConversationCameraOptions& options) {
  const size_t count = options.cameras.size();
  if (count < 2 || count > 4) throw std::runtime_error("a conversation has 2 to 4 cameras");
  if (options.width % 2 != 0 || options.height % 2 != 0 || options.width < 64 || options.height < 48)
    throw std::runtime_error("the cameras' pictures must be of even sizes, at least 64x48");
  std::vector<std::string> paths;
  for (size_t c = 0; c < count; ++c) {
    const ConversationCamera& given = options.cameras[c];
    // A camera without a length of its own runs to the conversation's end: of 250 frames, one that
    // starts at 50 gets 200.
    const int frames = given.frames > 0 ? given.frames : options.frames - given.start_frame;
    if (frames <= 0) throw std::runtime_error(given.name + ": starts after the conversation ends");
    EncodedCamera camera = ConstantRate(frames, options.fps_num, options.fps_den);
    camera.width = options.width;
    camera.height = options.height;
    camera.keyframe_interval = options.gop;
    // One thread: the same pictures encode to the same bytes on every run.
    const std::string gop = std::to_string(options.gop);
    // Equal keyint and min-keyint with scenecut off put keyframes at multiples of the GOP length
    // and nowhere else. Closed GOPs keep B-frames from referring across them, so each GOP decodes
    // by itself.
    camera.encoder_options = {
        {"x264-params", "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:bframes=3:b-adapt=0:open-gop=0"},
        {"threads", "1"}};
    if (!options.timecode.empty()) camera.timecode = CameraTimecode(options, given.start_frame);
    camera.audio_codec = "";
    if (!given.sound.empty()) {
      camera.audio_codec = given.audio_codec;
      camera.audio_bits = given.audio_codec == "pcm_s24le" ? 24 : 16;
      camera.sound = WavSamples(given.sound);
      // The sound file covers the whole conversation, and a camera hears it from its own start:
      // frame 50 at 25/1 is 2 s, frame 30 at 30000/1001 is 1.001 s.
      camera.speech_from = static_cast<double>(given.start_frame) * options.fps_den / options.fps_num;
    }
    const int width = options.width, height = options.height, index = static_cast<int>(c);
    camera.paint = [width, height, index](int n, AVFrame* picture) {
      Paint(width, height, index, n, picture->data, picture->linesize);
    };
    paths.push_back(folder + "/" + given.name);
    WriteEncodedCamera(paths.back(), camera);
  }
  return paths;
}

// Calls with equal options get the same files, so a test must not change them in place. An option
// that alters the files has to go into the key, or a set made for other options would be returned.
std::vector<std::string> CachedConversationCameras(const ConversationCameraOptions& options) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>> written;
  static MediaFolder* folder = nullptr;  // left for the end of the run, as the cameras are
  std::ostringstream key;
  key << options.width << 'x' << options.height << ' ' << options.fps_num << '/' << options.fps_den << ' '
      << options.frames << ' ' << options.gop << ' ' << options.timecode;
  for (const ConversationCamera& camera : options.cameras)
    key << '|' << camera.name << ' ' << camera.start_frame << ' ' << camera.frames << ' ' << camera.sound << ' '
        << camera.audio_codec;
  // Held while the files are written too, so a second caller with the same options waits for the
  // finished set instead of writing it again.
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = written.find(key.str());
  if (found != written.end()) return found->second;
  if (!folder) {
    static MediaFolder cache;
    folder = &cache;
  }
  // Each set of cameras in a folder of its own: two sets may share names.
  const std::string set = folder->Path("set" + std::to_string(written.size()));
  std::filesystem::create_directories(set);
  return written[key.str()] = WriteConversationCameras(set, options);
}

std::string Describe(const CameraFrame& frame) {
  if (frame.camera < 0) return "black";
  return "camera " + std::to_string(frame.camera) + " frame " + std::to_string(frame.frame);
}

// An entry of `starts` is the output frame at which that camera begins. With cameras {0, 1, -1}
// and starts {0, -5} the plan is camera 0 frame 0, camera 1 frame 6, then black.
std::vector<CameraFrame> PlannedFrames(const std::vector<int>& cameras, const std::vector<int>& starts) {
  std::vector<CameraFrame> planned;
  for (size_t n = 0; n < cameras.size(); ++n) {
    const int camera = cameras[n];
    if (camera < 0) {
      planned.push_back({});
      continue;
    }
    if (camera >= static_cast<int>(starts.size())) throw std::invalid_argument("no start for this camera");
    planned.push_back({camera, static_cast<int>(n) - starts[static_cast<size_t>(camera)]});
  }
  return planned;
}

// Output pictures are compared with the cameras' decoded ones, not with what was painted, so a
// stream-copied picture comes out identical and a re-encoded one is measured by its PSNR. All
// pictures are held in memory at once, which suits short, small files.
CameraFramesCheck CheckCameraFrames(const std::string& output, const std::vector<std::string>& cameras,
                                    const std::vector<CameraFrame>& planned, double psnr_floor) {
  if (cameras.empty()) throw std::runtime_error("no cameras to check against");
  Shape shape;
  {
    const OpenedStream opened = OpenBestStream(cameras[0], AVMEDIA_TYPE_VIDEO);
    shape.width = opened.format->streams[opened.index]->codecpar->width;
    shape.height = opened.format->streams[opened.index]->codecpar->height;
  }
  std::vector<std::vector<std::string>> decoded;
  std::vector<Hue> hues;
  for (const std::string& path : cameras) {
    DecodedPictures pictures = DecodedPicturesOf(path);
    if (pictures.pixel_format != "yuv420p" || pictures.frames.empty() || pictures.frames[0].size() != shape.bytes())
      throw std::runtime_error(path + ": not " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                               " yuv420p pictures");
    // Measured from the file itself, as encoding may shift the painted hue a little. It has to
    // come before the frames are moved away below.
    hues.push_back(HueOf(pictures.frames[0], shape));
    decoded.push_back(std::move(pictures.frames));
  }
  const DecodedPictures out = DecodedPicturesOf(output);

  CameraFramesCheck check;
  // Keeps the first 8 messages, so a wholly wrong output stays readable; check.wrong still counts
  // beyond them.
  auto problem = [&check](const std::string& text) {
    if (check.problems.size() < 8) check.problems.push_back(text);
  };
  if (out.pixel_format != "yuv420p") problem(output + ": " + out.pixel_format + " pictures, not yuv420p");
  if (out.frames.size() != planned.size())
    problem(std::to_string(out.frames.size()) + " frames decoded, " + std::to_string(planned.size()) + " planned");
  // The planned frames missing are wrong; frames beyond the plan are, as they come.
  if (out.frames.size() < planned.size()) check.wrong = static_cast<int>(planned.size() - out.frames.size());
  for (size_t n = 0; n < out.frames.size(); ++n) {
    const std::string& picture = out.frames[n];
    ShownCameraFrame shown;
    if (picture.size() != shape.bytes()) {
      problem("frame " + std::to_string(n) + ": pictures of " + std::to_string(picture.size()) + " bytes, not " +
              std::to_string(shape.bytes()));
      check.frames.push_back(shown);
      ++check.wrong;
      continue;
    }
    // A black picture has no camera, so its number stays negative and it matches a black entry in
    // the plan. It would otherwise be given to whichever hue is nearest.
    if (IsBlack(picture, shape)) {
      shown.psnr = std::numeric_limits<double>::infinity();
      ++check.black;
    } else {
      const Hue hue = HueOf(picture, shape);
      double nearest = 1e18;
      for (size_t c = 0; c < hues.size(); ++c) {
        // The distance in the U-V plane; the nearest camera is taken however far off it is, and
        // the PSNR then shows a picture that belongs to none.
        const double d = std::hypot(hue.u - hues[c].u, hue.v - hues[c].v);
        if (d < nearest) nearest = d, shown.shown.camera = static_cast<int>(c);
      }
      const std::vector<std::string>& frames = decoded[static_cast<size_t>(shown.shown.camera)];
      const int last = static_cast<int>(frames.size()) - 1;
      // The cells say the number; the pictures around it say which one it is.
      const int number = CellNumber(picture, shape);
      // Two frames either way allow for a low bit misread or a neighbour's picture shown. A number
      // past the camera's end must be a misreading, so all its frames are tried.
      int from = number - 2, to = number + 2;
      if (number > last) from = 0, to = last;
      // Below any real PSNR, so the first frame tried is taken. On a tie the earlier frame stays.
      shown.psnr = -1;
      for (int f = std::max(0, from); f <= std::min(last, to); ++f) {
        const double psnr = Psnr(picture, frames[static_cast<size_t>(f)]);
        if (psnr > shown.psnr) shown.psnr = psnr, shown.shown.frame = f;
        if (std::isinf(psnr)) break;
      }
      shown.exact = std::isinf(shown.psnr);
      if (shown.exact) {
        ++check.exact;
      } else {
        // Identical pictures and black ones stay out of the worst value, which thus speaks for
        // re-encoded pictures alone.
        check.worst_psnr = std::min(check.worst_psnr, shown.psnr);
        if (shown.psnr >= psnr_floor) ++check.reencoded;
      }
    }
    // A frame can fail in two ways, a poor picture or the wrong place in the plan, and counts once
    // even when both hold. Black frames have no PSNR to judge and are held to the plan only.
    const bool below = !shown.exact && shown.shown.camera >= 0 && shown.psnr < psnr_floor;
    const bool unplanned = n >= planned.size() || planned[n] != shown.shown;
    if (below || unplanned) {
      ++check.wrong;
      std::string text = "frame " + std::to_string(n) + ": " + Describe(shown.shown);
      if (shown.shown.camera >= 0) text += " (" + Decibels(shown.psnr) + ")";
      if (n < planned.size()) text += ", planned " + Describe(planned[n]);
      problem(text);
    }
    check.frames.push_back(shown);
  }
  return check;
}

std::string CameraFramesCheck::Summary() const {
  std::ostringstream line;
  line << frames.size() << " frames: " << exact << " identical, " << reencoded << " re-encoded, " << black << " black, "
       << wrong << " wrong; worst PSNR " << Decibels(worst_psnr);
  for (const std::string& problem : problems) line << "\n  " << problem;
  return line.str();
}

}  // namespace testing_support
