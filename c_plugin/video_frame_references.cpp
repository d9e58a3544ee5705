// A frame's references, counted by the host: the frames that the filter
// hands on are the host's own, and the host's C interface copies and
// releases them.

#include "c_interface.h"
#include "video_frame.h"

namespace {

AVS_VideoFrame* Handle(VideoFrame* frame) { return reinterpret_cast<AVS_VideoFrame*>(frame); }

VideoFrame* Acquire(VideoFrame* frame) {
  return frame ? reinterpret_cast<VideoFrame*>(avs_copy_video_frame(Handle(frame))) : nullptr;
}

}  // namespace

PVideoFrame::PVideoFrame(VideoFrame* frame) : frame_(Acquire(frame)) {}

PVideoFrame::PVideoFrame(const PVideoFrame& other) : frame_(Acquire(other.frame_)) {}

PVideoFrame& PVideoFrame::operator=(const PVideoFrame& other) {
  VideoFrame* old = frame_;
  frame_ = Acquire(other.frame_);
  if (old) avs_release_video_frame(Handle(old));
  return *this;
}

PVideoFrame::~PVideoFrame() {
  if (frame_) avs_release_video_frame(Handle(frame_));
}
