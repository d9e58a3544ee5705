// The host's frames: counted, with the pictures of one clip format, or with
// no pixels at all for stand-in clips that only say where a frame came from.
// A frame's planes are its own, or borrowed from whoever decoded them (a
// decoder's picture, held until the last reference to the frame is gone).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frameserver/handed_format.h"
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
  // A frame whose planes are held by `owner`, which the frame keeps alive.
  // `native_format` is the format of the planes: the clip's own, or libav's
  // pixel format a source hands its pictures through in as it decoded them
  // (10 bits, 4:2:2), since a filter that only routes frames never reads
  // their pixels.
  static PVideoFrame Borrowing(frameserver::FrameTag tag, const std::vector<frameserver::PlaneLayout>& layouts,
                               const std::vector<uint8_t*>& planes, std::shared_ptr<void> owner,
                               frameserver::HandedFormat native_format = frameserver::HandedFormat());

  const frameserver::FrameTag& tag() const { return tag_; }
  int plane_count() const { return plane_count_; }
  const frameserver::PlaneLayout& layout(int plane) const { return layouts_[plane]; }
  uint8_t* data(int plane) { return planes_[plane]; }
  const uint8_t* data(int plane) const { return planes_[plane]; }
  // The format of the planes: the clip's own, or libav's pixel format.
  frameserver::HandedFormat native_format() const { return native_format_; }
  // Whether the planes lie in one block, in order, as New() lays them out.
  bool contiguous() const { return !owner_; }

 private:
  friend class PVideoFrame;
  explicit VideoFrame(frameserver::FrameTag tag) : tag_(tag) {}

  long refcnt_ = 0;
  frameserver::FrameTag tag_;
  int plane_count_ = 0;
  frameserver::PlaneLayout layouts_[4];
  uint8_t* planes_[4] = {nullptr, nullptr, nullptr, nullptr};
  frameserver::HandedFormat native_format_;
  std::unique_ptr<uint8_t[]> pixels_;
  std::shared_ptr<void> owner_;  // of borrowed planes
};
