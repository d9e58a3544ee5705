// Every frame of the control audio measured twice over: the filter's own
// level (what decides quiet and loud) and the exact mean amplitude (what the
// noise floor and the plot's dBFS scale are made from).
#pragma once

#include <vector>

#include "clip.h"

namespace cli {

struct ControlLevels {
  std::vector<int> levels;        // per frame, 0 to 128; -1 for frame 0, which the filter never measures
  std::vector<double> amplitude;  // per frame, mean |sample| as a fraction of full scale; -1 for frame 0
};

// Reads the control's mono audio once, frame by frame. Throws
// std::runtime_error for audio it cannot measure.
ControlLevels MeasureControl(const PClip& control, IScriptEnvironment* env, bool show_progress);

// The noise floor in dBFS: the mean amplitude that the quietest tenth of the
// frames stays at or under (the 10th percentile). Minus infinity where a
// tenth of the frames is digital silence; NaN for a control of one frame.
double NoiseFloorDbfs(const ControlLevels& measured);

}  // namespace cli
