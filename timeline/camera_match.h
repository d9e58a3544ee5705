// Whether clip2's pictures can be shown under clip1's tags: the output has
// one display rotation, one set of colour tags and one field order, clip1's,
// and clip2's pictures reach it as they are (neither turned, nor
// colour-converted, nor deinterlaced).
#pragma once

#include <string>
#include <vector>

#include "probe/picture_tags.h"

namespace cli::timeline {

struct CameraTags {
  std::string path;
  probe::PictureTags tags;
};

// One warning line for each colour tag that differs between the cameras
// (HDR against SDR said as such). A tag left unspecified on one side is
// not warned about, as players take it for the usual SDR value, except
// that an HDR transfer against an unspecified one is. With
// `pictures_to_rgb`, both cameras' pictures are converted to RGB each by
// its own matrix and range, so those two cannot differ in the output. Last,
// a line where clip2's pictures are interlaced and clip1's not (or the other
// way round), or their fields come in the other order; a field order not
// known (0) on either side is not warned about.
// Throws std::runtime_error when the display rotations differ: an output
// with either one shows the other camera's pictures turned.
// `by_paths`: the lines name clip1 by its path, and clip2 only by the path
// they start with (a conversation's cameras), not as "clip1" and "clip2".
std::vector<std::string> CameraMismatches(const CameraTags& clip1, const CameraTags& clip2, bool pictures_to_rgb,
                                          bool by_paths = false);

}  // namespace cli::timeline
