/*
 * Writes uncompressed YUV4MPEG2 into a borrowed OutputStream. The constructor sends the stream
 * header at once, so frames can follow directly; each is a "FRAME" line and then whole planes in
 * the order Y, U, V. Planar pictures go out row by row as they are, while YUY2 is split into
 * planes and RGB converted through one shared row buffer. Finish must come last, to push out what
 * the stream still buffers.
 */
#include "output/y4m_writer.h"

#include <stdexcept>

#include "output/bt601.h"
#include "output/native_format.h"

namespace cli::output {
namespace {

bool IsPlanar420(const VideoInfo& vi) { return vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420); }
bool IsRgb(const VideoInfo& vi) { return vi.IsColorSpace(CS_BGR24) || vi.IsColorSpace(CS_BGR32); }

// The header's interlacing letter: t or b for the field shown first, p otherwise.
std::string Interlacing(int field_order) {
  if (!probe::IsInterlaced(field_order)) return "p";
  return probe::TopFieldShownFirst(field_order) ? "t" : "b";
}

// The header's pixel aspect: the tags' sample aspect ratio, 0:0 where unknown.
std::string PixelAspect(const probe::PictureTags& tags) {
  if (!probe::HasSampleAspect(tags)) return "0:0";
  return std::to_string(tags.sample_aspect_num) + ":" + std::to_string(tags.sample_aspect_den);
}

}  // namespace

// A handed-through format outranks vi's pixel type. RGB is announced as 444 because WriteFrame
// converts it to three full-size planes. A progressive 1920x1080 YV12 clip at 25/1 with square
// pixels gives "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C420jpeg".
std::string Y4mHeader(const VideoInfo& vi, frameserver::HandedFormat native_format, const probe::PictureTags& tags) {
  const std::string chroma = native_format.handed_through() ? Y4mColourSpace(native_format.libav_format())
                             : IsPlanar420(vi)              ? "420jpeg"
                             : vi.IsColorSpace(CS_YUY2)     ? "422"
                             : IsRgb(vi)                    ? "444"
                                                            : "";
  if (chroma.empty()) return "";
  return "YUV4MPEG2 W" + std::to_string(vi.width) + " H" + std::to_string(vi.height) + " F" +
         std::to_string(vi.fps_numerator) + ":" + std::to_string(vi.fps_denominator) + " I" +
         Interlacing(tags.field_order) + " A" + PixelAspect(tags) + " C" + chroma + "\n";
}

Y4mWriter::Y4mWriter(OutputStream& out, const VideoInfo& vi, frameserver::HandedFormat native_format,
                     const probe::PictureTags& tags)
    : out_(out), vi_(vi), native_format_(native_format), row_(new uint8_t[static_cast<size_t>(vi.width) * 3]) {
  const std::string header = Y4mHeader(vi, native_format, tags);
  // Tested before the first write, so a refused format leaves the output untouched.
  if (header.empty()) throw std::runtime_error(out.name() + ": this picture format has no YUV4MPEG2 form");
  out_.Write(header.data(), header.size());
}

void Y4mWriter::WriteFrame(const PVideoFrame& picture) {
  const VideoFrame& frame = *picture.get();
  out_.Write("FRAME\n", 6);
  const int w = vi_.width, h = vi_.height;
  // The header states the format once and frames carry no length, so a frame of another layout
  // would put a reader out of step with all that follows.
  if (frame.native_format() != native_format_)
    throw std::runtime_error(out_.name() + ": a frame is not in the format the output was opened with");
  if (native_format_.handed_through() || IsPlanar420(vi_)) {
    // Planes are held Y, U, V, in the order and sample size YUV4MPEG2 has them.
    for (int p = 0; p < 3; ++p) {
      // Each plane has its own size, and only row_size bytes of a row are written: the pitch may
      // be longer, and padding has no place in the stream.
      const frameserver::PlaneLayout& layout = frame.layout(p);
      for (int y = 0; y < layout.height; ++y)
        out_.Write(frame.data(p) + static_cast<size_t>(y) * layout.pitch, static_cast<size_t>(layout.row_size));
    }
    return;
  }
  const frameserver::PlaneLayout& layout = frame.layout(0);
  uint8_t* row = row_.get();
  if (vi_.IsColorSpace(CS_YUY2)) {
    // Packed Y0 U Y1 V: the luma plane, then each chroma plane at half width.
    for (int offset : {0, 1, 3}) {
      const int step = offset == 0 ? 2 : 4;
      const int count = offset == 0 ? w : w / 2;
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.data(0) + static_cast<size_t>(y) * layout.pitch;
        for (int x = 0; x < count; ++x) row[x] = src[x * step + offset];
        out_.Write(row, static_cast<size_t>(count));
      }
    }
    return;
  }
  const int bytes = vi_.IsColorSpace(CS_BGR32) ? 4 : 3;
  // The picture is gone through three times because a plane must be complete before the next
  // begins.
  for (auto convert : {Luma, Cb, Cr}) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = frame.data(0) + static_cast<size_t>(y) * layout.pitch;
      // Pixels are stored blue, green, red, so the arguments go in as red, green, blue. The fourth
      // byte of BGR32 is skipped.
      for (int x = 0; x < w; ++x) row[x] = convert(src[x * bytes + 2], src[x * bytes + 1], src[x * bytes]);
      out_.Write(row, static_cast<size_t>(w));
    }
  }
}

// The format has no trailer. The descriptor stays open, as it belongs to the stream's caller.
void Y4mWriter::Finish() { out_.Flush(); }

}  // namespace cli::output
