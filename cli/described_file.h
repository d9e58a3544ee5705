// A file opened as a clip, with what placing it on the output's timeline
// needs: its path and its pictures' times.
#pragma once

#include <cstdint>
#include <string>

#include "cli/timeline.h"
#include "frameserver/source_clip.h"

namespace cli {

class DescribedFile : public frameserver::SourceClip {
 public:
  using SourceClip::SourceClip;

  virtual const std::string& path() const = 0;
  // When each picture starts, from the file's timestamps; empty without video.
  virtual const FrameTimes& frame_times() const = 0;
};

}  // namespace cli
