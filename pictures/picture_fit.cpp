#include "pictures/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace cli::pictures {
namespace {

// A sample aspect ratio, unsaid ones square.
double SampleAspect(int num, int den) { return num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0; }

// `value` to the nearest multiple of `step`, at least one step and at most `limit` (itself rounded down).
int ToStep(double value, int step, int limit) {
  const int most = std::max(step, limit / step * step);
  return std::clamp(static_cast<int>(std::lround(value / step)) * step, step, most);
}

}  // namespace

FitArea FittedArea(int width, int height, int sample_aspect_num, int sample_aspect_den, const FitFrame& frame,
                   int step_x, int step_y) {
  FitArea area{0, 0, frame.width, frame.height};
  if (frame.stretch || width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0) return area;
  // The picture's width over its height as shown, and the frame's pixels' shape.
  const double shown = static_cast<double>(width) * SampleAspect(sample_aspect_num, sample_aspect_den) / height;
  const double frame_pixel = SampleAspect(frame.sample_aspect_num, frame.sample_aspect_den);
  // At the frame's full height, the picture is this many of its pixels wide.
  const double full_height_width = frame.height * shown / frame_pixel;
  if (full_height_width <= frame.width) {
    area.width = ToStep(full_height_width, step_x, frame.width);
    area.height = ToStep(frame.height, step_y, frame.height);
  } else {
    area.width = ToStep(frame.width, step_x, frame.width);
    area.height = ToStep(frame.width * frame_pixel / shown, step_y, frame.height);
  }
  area.x = (frame.width - area.width) / 2 / step_x * step_x;
  area.y = (frame.height - area.height) / 2 / step_y * step_y;
  return area;
}

PictureFitter::PictureFitter(int format, int width, int height, int sample_aspect_num, int sample_aspect_den,
                             const FitFrame& frame, bool interlaced)
    : format_(format),
      height_(height),
      frame_width_(frame.width),
      frame_height_(frame.height),
      full_range_(frame.full_range) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
  if (!d) throw std::runtime_error("cannot scale pictures of an unknown pixel format");
  const int step_x = 1 << d->log2_chroma_w;
  chroma_shift_y_ = d->flags & AV_PIX_FMT_FLAG_RGB ? 0 : d->log2_chroma_h;
  // Each field keeps whole chroma rows, in the picture and in the area.
  const int field_step = 2 << chroma_shift_y_;
  fields_ = interlaced && height % field_step == 0 && frame.height % field_step == 0 && frame.height >= field_step;
  area_ = FittedArea(width, height, sample_aspect_num, sample_aspect_den, frame, step_x,
                     fields_ ? field_step : 1 << chroma_shift_y_);
  const int rows = fields_ ? 2 : 1;
  scaler_.reset(sws_getContext(width, height / rows, AVPixelFormat(format), area_.width, area_.height / rows,
                               AVPixelFormat(format), SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler_) throw std::runtime_error("cannot scale the pictures");
}

void PictureFitter::Draw(const uint8_t* const* data, const int* pitches, uint8_t* const* out,
                         const int* out_pitches) const {
  const AVPixelFormat format = AVPixelFormat(format_);
  const int planes = av_pix_fmt_count_planes(format);
  uint8_t* black[4] = {nullptr, nullptr, nullptr, nullptr};
  ptrdiff_t black_pitches[4] = {0, 0, 0, 0};
  for (int p = 0; p < planes; ++p) black[p] = out[p], black_pitches[p] = out_pitches[p];
  av_image_fill_black(black, black_pitches, format, full_range_ ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG, frame_width_,
                      frame_height_);
  // The area's corner in each plane.
  uint8_t* corner[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int p = 0; p < planes; ++p) {
    const int shift = p == 1 || p == 2 ? chroma_shift_y_ : 0;
    corner[p] =
        out[p] + static_cast<ptrdiff_t>(area_.y >> shift) * out_pitches[p] + av_image_get_linesize(format, area_.x, p);
  }
  if (!fields_) {
    sws_scale(scaler_.get(), data, pitches, 0, height_, corner, out_pitches);
    return;
  }
  // Each field alone: every other row of every plane, its own rows of the area.
  for (int field = 0; field < 2; ++field) {
    const uint8_t* from[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* to[4] = {nullptr, nullptr, nullptr, nullptr};
    int from_pitches[4] = {0, 0, 0, 0}, to_pitches[4] = {0, 0, 0, 0};
    for (int p = 0; p < planes; ++p) {
      from[p] = data[p] + static_cast<ptrdiff_t>(field) * pitches[p];
      to[p] = corner[p] + static_cast<ptrdiff_t>(field) * out_pitches[p];
      from_pitches[p] = 2 * pitches[p];
      to_pitches[p] = 2 * out_pitches[p];
    }
    sws_scale(scaler_.get(), from, from_pitches, 0, height_ / 2, to, to_pitches);
  }
}

}  // namespace cli::pictures
