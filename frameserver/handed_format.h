// The format a clip's pictures are handed through in: the clip's own pixel
// type, or a libav pixel format of their own (10 bits, 4:2:2) that a source
// decoded them in, since a filter that only routes frames never reads their
// pixels. libav's format is held as its AVPixelFormat number, so that the
// host needs no libav header.
#pragma once

namespace frameserver {

class HandedFormat {
 public:
  // The clip's own pixel type.
  constexpr HandedFormat() = default;
  // libav's pixel format `libav_format` (an AVPixelFormat). A negative one,
  // AV_PIX_FMT_NONE, names no format: the clip's own pixel type.
  constexpr explicit HandedFormat(int libav_format) : libav_format_(libav_format < 0 ? kClipsOwn : libav_format) {}

  // Whether the pictures are in a libav format rather than the clip's pixel type.
  constexpr bool handed_through() const { return libav_format_ != kClipsOwn; }
  // libav's pixel format; only where handed_through().
  constexpr int libav_format() const { return libav_format_; }
  // libav's pixel format, or `clips_own` (libav's name for the clip's pixel
  // type) where the pictures are in that.
  constexpr int libav_format_or(int clips_own) const { return handed_through() ? libav_format_ : clips_own; }

  friend constexpr bool operator==(HandedFormat a, HandedFormat b) { return a.libav_format_ == b.libav_format_; }
  friend constexpr bool operator!=(HandedFormat a, HandedFormat b) { return !(a == b); }

 private:
  static constexpr int kClipsOwn = -1;
  int libav_format_ = kClipsOwn;
};

}  // namespace frameserver
