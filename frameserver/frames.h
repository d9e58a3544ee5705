// The host's frames: counted, with the pictures of one clip format, or with
// no pixels at all for stand-in clips that only say where a frame came from.
#pragma once

#include <cstdint>
#include <memory>

#include "video_frame.h"
#include "video_info.h"

namespace frameserver {

// Which clip a frame came from and its number there.
struct FrameTag {
  int source = -1;
  int number = -1;
};

struct PlaneLayout {
  int row_size = 0;  // bytes of picture per row
  int height = 0;    // rows
  int pitch = 0;     // bytes from one row to the next
};

// The planes of a picture format: one for packed formats, three for planar.
int PlaneCount(const VideoInfo& vi);
PlaneLayout PlaneLayoutOf(const VideoInfo& vi, int plane);

}  // namespace frameserver

class VideoFrame {
 public:
  // A frame with zeroed pictures of vi's format and size.
  static PVideoFrame New(const VideoInfo& vi, frameserver::FrameTag tag);
  // A frame without pixels.
  static PVideoFrame TagOnly(frameserver::FrameTag tag);

  const frameserver::FrameTag& tag() const { return tag_; }
  int plane_count() const { return plane_count_; }
  const frameserver::PlaneLayout& layout(int plane) const { return layouts_[plane]; }
  uint8_t* data(int plane) { return pixels_.get() + offsets_[plane]; }
  const uint8_t* data(int plane) const { return pixels_.get() + offsets_[plane]; }

 private:
  friend class PVideoFrame;
  explicit VideoFrame(frameserver::FrameTag tag) : tag_(tag) {}

  long refcnt_ = 0;
  frameserver::FrameTag tag_;
  int plane_count_ = 0;
  frameserver::PlaneLayout layouts_[3];
  size_t offsets_[3] = {0, 0, 0};
  std::unique_ptr<uint8_t[]> pixels_;
};
