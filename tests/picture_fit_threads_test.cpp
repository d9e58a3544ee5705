// A camera's pictures fitted into another's frame on several threads, each
// its own rows of the frame: the same pixels as one thread gives, bars,
// fields and odd sizes included.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pictures/picture_fit.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace cli::pictures {
namespace {

// Fills a source picture with random bytes, has two PictureFitters that differ only in the thread
// count they are given draw it into separate frames, and compares the results byte by byte. Each
// FitCase supplies the pixel format, the sizes and the interlaced flag for one run. Planes owns
// the buffers for source and results alike and hands Draw their pointers and pitches.
struct FitCase {
  const char* name;
  int format;
  int width, height;
  int frame_width, frame_height;
  bool interlaced;
};

// A plane's bytes, pitch a little over its width, as decoders leave them.
struct Planes {
  // Owns the memory that data points into, so it must not be resized after construction; a copied
  // Planes would still point into the original's buffers.
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<int> pitches;
  uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
  int pitch[4] = {0, 0, 0, 0};
  // `width` in bytes of the first plane's rows.
  Planes(int planes, int width, int height, int chroma_shift_x, int chroma_shift_y) {
    for (int p = 0; p < planes; ++p) {
      // Chroma sizes are shifted down from the first plane's: a 1918x1082 picture has 959x541
      // chroma planes, each with a pitch of 991 bytes.
      const int w = p == 0 ? width : width >> chroma_shift_x, h = p == 0 ? height : height >> chroma_shift_y;
      pitches.push_back(w + 32);
      // The bytes start at zero, so both results are drawn over the same background.
      bytes.emplace_back(static_cast<size_t>(pitches.back()) * h);
    }
    for (int p = 0; p < planes; ++p) data[p] = bytes[static_cast<size_t>(p)].data(), pitch[p] = pitches[p];
  }
};

class FittedOnThreads : public testing::TestWithParam<FitCase> {};

TEST_P(FittedOnThreads, GiveThePixelsOfOneThread) {
  const FitCase& c = GetParam();
  const bool planar_420 = c.format == AV_PIX_FMT_YUV420P;
  const int planes = planar_420 ? 3 : 1;
  const int shift_x = planar_420 ? 1 : 0, shift_y = planar_420 ? 1 : 0;
  const int bytes_per_pixel = planar_420 ? 1 : 4;  // BGRA's four in one plane
  Planes picture(planes, c.width * bytes_per_pixel, c.height, shift_x, shift_y);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& plane : picture.bytes)
    for (uint8_t& byte : plane) byte = static_cast<uint8_t>(random());
  FitFrame frame;
  frame.width = c.frame_width;
  frame.height = c.frame_height;
  const PictureFitter one(c.format, c.width, c.height, 1, 1, frame, c.interlaced, 1);
  const PictureFitter several(c.format, c.width, c.height, 1, 1, frame, c.interlaced, 4);
  EXPECT_EQ(one.threads(), 1);
  // Without this, a fitter that settled for one thread would make the comparison below pass while
  // proving nothing.
  EXPECT_GT(several.threads(), 1);
  Planes by_one(planes, c.frame_width * bytes_per_pixel, c.frame_height, shift_x, shift_y);
  Planes by_several(planes, c.frame_width * bytes_per_pixel, c.frame_height, shift_x, shift_y);
  one.Draw(picture.data, picture.pitch, by_one.data, by_one.pitch);
  several.Draw(picture.data, picture.pitch, by_several.data, by_several.pitch);
  for (int p = 0; p < planes; ++p) {
    // Counted in bytes, leaving out the 32 of padding: a BGRA row 1280 pixels wide is 5120 bytes.
    const int w = p == 0 ? c.frame_width * bytes_per_pixel : c.frame_width >> shift_x;
    const int h = p == 0 ? c.frame_height : c.frame_height >> shift_y;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // One offset serves both results, as they were built with the same sizes and so have equal
        // pitches.
        const size_t at = static_cast<size_t>(y) * by_one.pitches[static_cast<size_t>(p)] + x;
        ASSERT_EQ(by_one.bytes[static_cast<size_t>(p)][at], by_several.bytes[static_cast<size_t>(p)][at])
            << "plane " << p << " at " << x << "," << y;
      }
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FittedOnThreads,
                         testing::Values(FitCase{"hd_into_full_hd", AV_PIX_FMT_YUV420P, 1280, 720, 1920, 1080, false},
                                         FitCase{"four_by_three_with_bars", AV_PIX_FMT_YUV420P, 640, 480, 1280, 720,
                                                 false},
                                         FitCase{"interlaced_fields", AV_PIX_FMT_YUV420P, 720, 576, 1920, 1080, true},
                                         FitCase{"odd_sizes_down", AV_PIX_FMT_YUV420P, 1918, 1082, 854, 480, false},
                                         FitCase{"rgb", AV_PIX_FMT_BGRA, 640, 360, 1280, 720, false}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli::pictures
