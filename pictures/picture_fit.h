// A camera's pictures drawn into another camera's frame: scaled to fit
// inside it as shown, each picture keeping its own shape (its size and its
// pixels' shape, the sample aspect ratio) with black bars beside or above
// and below it, or stretched to fill the frame. Interlaced pictures are
// scaled a field at a time, so that the two fields, taken at different
// moments, do not blend.
#pragma once

#include <cstdint>

#include "libav/libav_handles.h"

namespace cli::pictures {

// The frame that pictures are fitted into.
struct FitFrame {
  int width = 0, height = 0;
  // Its pixels' shape; 0:1 (unsaid) counts as square.
  int sample_aspect_num = 0, sample_aspect_den = 1;
  bool stretch = false;     // fill the whole frame, whatever the pictures' shape
  bool full_range = false;  // its samples are full-range: so is the bars' black
};

// Where in the frame the pictures go, in the frame's pixels.
struct FitArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest area of the frame that shows a picture of `width` by
// `height` pixels of the sample aspect num:den (0:1 counts as square) in
// its own shape, centred; the whole frame for a stretch. Its corner and
// size are multiples of `step_x` and `step_y`, as a subsampled chroma
// plane (or the fields of interlaced pictures) needs them.
FitArea FittedArea(int width, int height, int sample_aspect_num, int sample_aspect_den, const FitFrame& frame,
                   int step_x = 1, int step_y = 1);

class PictureFitter {
 public:
  // Pictures of `width` by `height` pixels in libav's pixel format
  // `format`, of the sample aspect num:den, into `frame`, in the same
  // format. `interlaced`: scaled field by field, where the sizes let both
  // fields keep whole chroma rows. Scaled on `threads` threads, each its
  // own rows of the frame (the same pixels as one thread gives; 0: as
  // many as the process has cores). Throws std::runtime_error where libav
  // cannot scale them.
  PictureFitter(int format, int width, int height, int sample_aspect_num, int sample_aspect_den, const FitFrame& frame,
                bool interlaced, int threads = 0);

  const FitArea& area() const { return area_; }
  int threads() const { return threads_; }
  bool field_by_field() const { return fields_; }

  // Draws the picture (`data`, `pitches` by plane, as libav holds them)
  // into the frame's planes `out`, `out_pitches`: the bars, then the picture.
  void Draw(const uint8_t* const* data, const int* pitches, uint8_t* const* out, const int* out_pitches) const;

 private:
  // Scales `rows` rows of the picture into the area's rows (a field's or all).
  void Scale(const uint8_t* const* from, const int* from_pitches, int rows, uint8_t* const* to,
             const int* to_pitches) const;

  int format_;
  int width_;
  int height_;
  int threads_ = 1;
  int frame_width_, frame_height_;
  bool full_range_;
  bool fields_ = false;
  FitArea area_;
  int chroma_shift_y_ = 0;
  libav::ScalerPtr scaler_;
};

}  // namespace cli::pictures
