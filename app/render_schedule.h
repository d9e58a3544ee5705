// Which frames a render will ask each camera's file for, known before it
// starts from the filter's choices worked out with stand-in cameras: each
// file then decodes them ahead, so that the camera shown after a cut has
// sought and decoded its first frames while the other one played.
#pragma once

#include <vector>

#include "timeline/inputs.h"

namespace cli {

// The file frames of each camera (0: clip1, 1: clip2), in the order the
// render asks for them, from the source (1 or 2) of each output frame.
struct CameraReads {
  std::vector<int> frames[2];
};
CameraReads CameraReadsOf(const Inputs& inputs, const std::vector<int>& sources);

// Hands each camera's file its reads.
void PlanCameraReads(const Inputs& inputs, const std::vector<int>& sources);

}  // namespace cli
