/*
 * Both builders allocate an AVFrame of the wanted format and size, fill its planes, and pass it to
 * Lending, which wraps it as a borrowing VideoFrame with that AVFrame as owner. The pixels are
 * therefore written once and not copied on the way out. NativeLayouts works out the plane sizes
 * from the format's descriptor, for the black fill as well as for the wrapping, so both go by the
 * same rows.
 */
#include "pictures/native_frame.h"

#include <memory>
#include <new>

#include "libav/libav_handles.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace cli::pictures {
namespace {

// An AVFrame with pictures of its own, or std::bad_alloc.
std::shared_ptr<AVFrame> AllocatedPicture(int format, int width, int height) {
  libav::FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Format and size must be set before this call, which sizes the planes by them. The 0 leaves the
  // alignment to libav, so a pitch may be wider than the row's bytes.
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  return std::shared_ptr<AVFrame>(frame.release(), libav::FrameDeleter());
}

PVideoFrame Lending(std::shared_ptr<AVFrame> picture, frameserver::FrameTag tag) {
  const std::vector<frameserver::PlaneLayout> layouts =
      NativeLayouts(picture->format, picture->width, picture->height, picture->linesize);
  std::vector<uint8_t*> planes(picture->data, picture->data + layouts.size());
  // Read before the return statement: the arguments there are evaluated in no fixed order, and one
  // of them empties `picture`.
  const int format = picture->format;
  return VideoFrame::Borrowing(tag, layouts, planes, std::move(picture), frameserver::HandedFormat(format));
}

}  // namespace

std::vector<frameserver::PlaneLayout> NativeLayouts(int format, int width, int height, const int* pitches) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
  std::vector<frameserver::PlaneLayout> layouts;
  if (!d) return layouts;
  const int planes = av_pix_fmt_count_planes(AVPixelFormat(format));
  for (int p = 0; p < planes; ++p) {
    // Planar RGB keeps its planes 1 and 2 at full height, as does an alpha plane at 3.
    const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    frameserver::PlaneLayout layout;
    layout.row_size = av_image_get_linesize(AVPixelFormat(format), width, p);
    // Rounded up, so an odd height keeps its last chroma row: 1081 rows at a shift of 1 give 541.
    layout.height = chroma ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
    layout.pitch = pitches[p];
    layouts.push_back(layout);
  }
  return layouts;
}

PVideoFrame NativeFrameCopy(const uint8_t* const* data, const int* pitches, int format, int width, int height,
                            frameserver::FrameTag tag) {
  std::shared_ptr<AVFrame> picture = AllocatedPicture(format, width, height);
  // All four entries are read whatever the format, so the caller's arrays must hold four even
  // where fewer planes are used.
  const uint8_t* from[4] = {data[0], data[1], data[2], data[3]};
  const int from_pitches[4] = {pitches[0], pitches[1], pitches[2], pitches[3]};
  av_image_copy(picture->data, picture->linesize, from, from_pitches, AVPixelFormat(format), width, height);
  return Lending(std::move(picture), tag);
}

PVideoFrame NativeBlackFrame(int format, int width, int height, frameserver::FrameTag tag) {
  std::shared_ptr<AVFrame> picture = AllocatedPicture(format, width, height);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
  // At 10 bits the shift is 2: luma 16 becomes 64 and chroma 128 becomes 512. The descriptor is
  // there, since the allocation above throws for an unknown format.
  const int shift = d->comp[0].depth - 8;
  const std::vector<frameserver::PlaneLayout> layouts = NativeLayouts(format, width, height, picture->linesize);
  for (size_t p = 0; p < layouts.size(); ++p) {
    const int value = (p == 0 ? 16 : 128) << shift;
    for (int y = 0; y < layouts[p].height; ++y) {
      uint8_t* row = picture->data[p] + static_cast<ptrdiff_t>(y) * layouts[p].pitch;
      if (shift == 0) {
        for (int x = 0; x < layouts[p].row_size; ++x) row[x] = static_cast<uint8_t>(value);
      } else {
        // Samples of more than 8 bits are 16-bit little-endian words.
        for (int x = 0; x + 1 < layouts[p].row_size; x += 2) {
          // Low byte first: 512 is 0x200, stored as 0x00, 0x02.
          row[x] = static_cast<uint8_t>(value & 0xff);
          row[x + 1] = static_cast<uint8_t>(value >> 8);
        }
      }
    }
  }
  return Lending(std::move(picture), tag);
}

}  // namespace cli::pictures
