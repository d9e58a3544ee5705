// A file opened as a clip, with what placing it on the output's timeline
// needs: its path and its pictures' times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frameserver/handed_format.h"
#include "frameserver/source_clip.h"
#include "pictures/picture_fit.h"
#include "probe/frame_times.h"
#include "probe/picture_tags.h"

namespace cli::pictures {

class DescribedFile : public frameserver::SourceClip {
 public:
  using SourceClip::SourceClip;

  virtual const std::string& path() const = 0;
  // When each picture starts, from the file's timestamps; empty without video.
  virtual const probe::FrameTimes& frame_times() const = 0;
  // The format the pictures are handed through in: the clip's own pixel
  // type, or libav's (see SourceOptions::native_format).
  virtual frameserver::HandedFormat native_format() const { return frameserver::HandedFormat(); }
};

// A camera's file: besides, where its sound starts, what was read past,
// how its pictures are shown, and a fitting of them into another frame.
class CameraFile : public DescribedFile {
 public:
  using DescribedFile::DescribedFile;

  // The first picture's stored time, in frame_times().tick.
  virtual int64_t first_picture_ticks() const = 0;
  // What was found wrong with the file but read past, one line each.
  virtual const std::vector<std::string>& warnings() const = 0;
  // How the file's pictures are to be shown.
  virtual const probe::PictureTags& picture_tags() const = 0;
  // The significant bits of each sample of its sound: 16, or 24 or 32 for
  // SAMPLE_INT32.
  virtual int sample_bits() const = 0;
  // Whether the sound read is the file's own as its packets decode, from
  // its first sample on: nothing read past as damaged, no skip in its
  // timestamps filled with silence. False where that is not known.
  virtual bool sound_as_stored() const { return false; }
  // Fits the pictures into this frame from now on (pictures/picture_fit.h):
  // the clip takes the frame's size.
  virtual void FitInto(const FitFrame& frame) = 0;
};

}  // namespace cli::pictures
