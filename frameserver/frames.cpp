/*
 * Lays out, allocates and counts frames. New sizes its planes through PlaneLayoutOf and owns them
 * in one block, Borrowing takes planes that an owner keeps alive, and TagOnly has none.
 * PVideoFrame handles hold the count, and the last one to go deletes the frame, with its pixels or
 * its share in the owner.
 */
#include "frameserver/frames.h"

#include <algorithm>

#include "interlocked.h"

namespace frameserver {
namespace {

constexpr int kRowAlignment = 32;

// Rounds up to a multiple of 32: a 720-byte row gets pitch 736, a 1440-byte row stays 1440.
int AlignedPitch(int row_size) { return (row_size + kRowAlignment - 1) / kRowAlignment * kRowAlignment; }

bool IsPlanar(const VideoInfo& vi) { return vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420); }

int BytesPerPixel(const VideoInfo& vi) {
  if (vi.IsColorSpace(CS_BGR32)) return 4;
  if (vi.IsColorSpace(CS_BGR24)) return 3;
  if (vi.IsColorSpace(CS_YUY2)) return 2;
  return 1;
}

}  // namespace

int PlaneCount(const VideoInfo& vi) { return IsPlanar(vi) ? 3 : 1; }

PlaneLayout PlaneLayoutOf(const VideoInfo& vi, int plane) {
  PlaneLayout layout;
  if (plane == 0) {
    layout.row_size = vi.width * BytesPerPixel(vi);
    layout.height = vi.height;
  } else {
    // Chroma covers every pixel: an odd side rounds up, as 4:2:0 formats do.
    layout.row_size = (vi.width + 1) / 2;
    layout.height = (vi.height + 1) / 2;
  }
  layout.pitch = AlignedPitch(layout.row_size);
  return layout;
}

}  // namespace frameserver

PVideoFrame VideoFrame::New(const VideoInfo& vi, frameserver::FrameTag tag) {
  auto* frame = new VideoFrame(tag);
  // Takes the first reference before anything else is allocated, so that a throw below still
  // deletes the frame.
  PVideoFrame counted(frame);
  frame->plane_count_ = frameserver::PlaneCount(vi);
  size_t offsets[3] = {0, 0, 0};
  size_t total = 0;
  for (int p = 0; p < frame->plane_count_; ++p) {
    frame->layouts_[p] = frameserver::PlaneLayoutOf(vi, p);
    // For 720x480 YV12 the offsets are 0, 736 * 480 = 353280 and 353280 + 384 * 240 = 445440.
    offsets[p] = total;
    total += static_cast<size_t>(frame->layouts_[p].pitch) * static_cast<size_t>(frame->layouts_[p].height);
  }
  frame->pixels_.reset(new uint8_t[total > 0 ? total : 1]());
  for (int p = 0; p < frame->plane_count_; ++p) frame->planes_[p] = frame->pixels_.get() + offsets[p];
  return counted;
}

PVideoFrame VideoFrame::Borrowing(frameserver::FrameTag tag, const std::vector<frameserver::PlaneLayout>& layouts,
                                  const std::vector<uint8_t*>& planes, std::shared_ptr<void> owner,
                                  frameserver::HandedFormat native_format) {
  auto* frame = new VideoFrame(tag);
  PVideoFrame counted(frame);
  frame->plane_count_ = static_cast<int>(std::min<size_t>({layouts.size(), planes.size(), 4}));
  for (int p = 0; p < frame->plane_count_; ++p) {
    frame->layouts_[p] = layouts[static_cast<size_t>(p)];
    frame->planes_[p] = planes[static_cast<size_t>(p)];
  }
  frame->native_format_ = native_format;
  // contiguous() tells borrowed planes by a set owner_, so a missing owner is replaced by a
  // placeholder.
  frame->owner_ = owner ? std::move(owner) : std::make_shared<int>(0);
  return counted;
}

PVideoFrame VideoFrame::TagOnly(frameserver::FrameTag tag) { return PVideoFrame(new VideoFrame(tag)); }

PVideoFrame::PVideoFrame(VideoFrame* frame) : frame_(frame) {
  if (frame_) InterlockedIncrement(&frame_->refcnt_);
}

PVideoFrame::PVideoFrame(const PVideoFrame& other) : PVideoFrame(other.frame_) {}

PVideoFrame& PVideoFrame::operator=(const PVideoFrame& other) {
  // The copy counts the new frame before keep's destructor releases the old one, so assigning a
  // handle to itself cannot drop the count to zero.
  PVideoFrame keep(other);
  std::swap(frame_, keep.frame_);
  return *this;
}

PVideoFrame::~PVideoFrame() {
  if (frame_ && InterlockedDecrement(&frame_->refcnt_) == 0) delete frame_;
}
