#include "output/lent_picture.h"

#include <cstddef>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace cli::output {

libav::FramePtr LentPicture(const PVideoFrame& frame, int format, int width, int height) {
  libav::FramePtr lent(av_frame_alloc());
  if (!lent) return nullptr;
  AVFrame* out = lent.get();
  out->format = format;
  out->width = width;
  out->height = height;
  // The buffer stands for the whole frame's pixels: its own block, or for
  // borrowed planes the first, with the frame holding the others alive.
  const frameserver::PlaneLayout& last = frame->layout(frame->contiguous() ? frame->plane_count() - 1 : 0);
  const size_t size =
      (frame->contiguous() ? static_cast<size_t>(frame->data(frame->plane_count() - 1) - frame->data(0)) : 0) +
      static_cast<size_t>(last.pitch) * static_cast<size_t>(last.height);
  auto* held = new PVideoFrame(frame);
  out->buf[0] = av_buffer_create(
      const_cast<uint8_t*>(frame->data(0)), size, [](void* counted, uint8_t*) { delete static_cast<PVideoFrame*>(counted); },
      held, AV_BUFFER_FLAG_READONLY);
  if (!out->buf[0]) {
    delete held;
    return nullptr;
  }
  for (int p = 0; p < frame->plane_count(); ++p) {
    out->data[p] = const_cast<uint8_t*>(frame->data(p));
    out->linesize[p] = frame->layout(p).pitch;
  }
  return lent;
}

}  // namespace cli::output
