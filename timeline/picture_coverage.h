// Where each camera has a picture of its own on the output timeline: the
// frames that its file covers once padded (--pad, or a length a frame or
// two short), every frame otherwise.
#pragma once

#include <vector>

#include "timeline/inputs.h"

namespace cli::timeline {

// For camera `camera` (0: clip1, 1: clip2), one flag per output frame: it
// shows its file's picture there, not black.
std::vector<bool> PicturesCovered(const Inputs& inputs, int camera);

}  // namespace cli::timeline
