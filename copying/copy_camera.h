// A camera as a smart render reads it: its file, and the file's own
// description, frames and tags that its packets are checked against. A
// two-camera render has clip1's and clip2's; a conversation a camera per
// person and a wide one, each placed on the first camera's timeline.
#pragma once

#include <string>
#include <vector>

#include "clip.h"
#include "probe/frame_times.h"
#include "probe/picture_tags.h"
#include "timeline/inputs.h"

namespace cli::copying {

struct CopyCamera {
  std::string path;
  VideoInfo file_info;  // its frames as stored, at its nominal rate
  probe::PictureTags file_tags;
  probe::FrameTimes file_times;
};

// clip1's and clip2's, in that order: sources 1 and 2.
std::vector<CopyCamera> CopyCamerasOf(const timeline::Inputs& inputs);

}  // namespace cli::copying
