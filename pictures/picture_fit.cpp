#include "pictures/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "common/decoding_threads.h"

namespace cli::pictures {
namespace {

// A sample aspect ratio, unsaid ones square.
double SampleAspect(int num, int den) { return num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0; }

// `value` to the nearest multiple of `step`, at least one step and at most `limit` (itself rounded down).
int ToStep(double value, int step, int limit) {
  const int most = std::max(step, limit / step * step);
  return std::clamp(static_cast<int>(std::lround(value / step)) * step, step, most);
}

// The threads a scaler of a picture this many rows high is given: a few
// dozen rows each at least, else the threads' start costs more than their
// share of the work.
int ScalingThreads(int asked, int rows) {
  const int cores = asked > 0 ? asked : common::AllowedCores();
  return std::clamp(rows / 64, 1, std::max(cores, 1));
}

// A scaler from `width` x `height` to `out_width` x `out_height` in
// `format`, bicubic, on `threads` threads; nullptr where libav cannot.
SwsContext* Scaler(AVPixelFormat format, int width, int height, int out_width, int out_height, int threads) {
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  const bool set =
      av_opt_set_int(scaler, "srcw", width, 0) >= 0 && av_opt_set_int(scaler, "srch", height, 0) >= 0 &&
      av_opt_set_int(scaler, "src_format", format, 0) >= 0 && av_opt_set_int(scaler, "dstw", out_width, 0) >= 0 &&
      av_opt_set_int(scaler, "dsth", out_height, 0) >= 0 && av_opt_set_int(scaler, "dst_format", format, 0) >= 0 &&
      av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) >= 0 && av_opt_set_int(scaler, "threads", threads, 0) >= 0;
  if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

void KeepPlanes(void*, uint8_t*) {}

// Planes that are not the frame's own, as a frame that libav takes as it is
// (counted, so that it neither copies nor allocates them); nullptr where it
// cannot hold them.
libav::FramePtr PlanesFrame(AVPixelFormat format, int width, int height, const uint8_t* const* data,
                            const int* pitches) {
  libav::FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(data[0]), 1, KeepPlanes, nullptr, 0);
  if (!frame->buf[0]) return nullptr;
  for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
    frame->data[p] = const_cast<uint8_t*>(data[p]);
    frame->linesize[p] = pitches[p];
  }
  return frame;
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
                             const FitFrame& frame, bool interlaced, int threads)
    : format_(format),
      width_(width),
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
  threads_ = ScalingThreads(threads, area_.height / rows);
  scaler_.reset(Scaler(AVPixelFormat(format), width, height / rows, area_.width, area_.height / rows, threads_));
  if (!scaler_) throw std::runtime_error("cannot scale the pictures");
}

void PictureFitter::Scale(const uint8_t* const* from, const int* from_pitches, int rows, uint8_t* const* to,
                          const int* to_pitches) const {
  const AVPixelFormat format = AVPixelFormat(format_);
  const int fields = fields_ ? 2 : 1;
  libav::FramePtr in = PlanesFrame(format, width_, rows, from, from_pitches);
  libav::FramePtr out = PlanesFrame(format, area_.width, area_.height / fields, to, to_pitches);
  if (!in || !out || sws_scale_frame(scaler_.get(), out.get(), in.get()) < 0)
    throw std::runtime_error("cannot scale the pictures");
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
    Scale(data, pitches, height_, corner, out_pitches);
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
    Scale(from, from_pitches, height_ / 2, to, to_pitches);
  }
}

}  // namespace cli::pictures
