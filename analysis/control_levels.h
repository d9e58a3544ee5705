// Every frame of the control audio measured twice over: the filter's own
// level (what decides quiet and loud), at the gain the filter reads the
// control at, and the exact mean amplitude as the control is (what the
// noise floor and the plot's dBFS scale are made from).
#pragma once

#include <vector>

#include "filter/frame_level.h"
#include "generic_video_filter.h"

namespace cli::analysis {

struct ControlLevels {
  std::vector<int> levels;  // per frame, 0 to 128 at the gain; -1 for frame 0, which the filter never measures
  std::vector<double>
      amplitude;  // per frame, mean |sample| as a fraction of full scale at gain 1; -1 where not measured
};

// Passes the mono control through, its samples scaled by `gain` (see
// analysis/control_gain.h), and measures each frame's window as it is read,
// so that the filter's own scan measures the control on the way.
class MeasuringClip : public GenericVideoFilter {
 public:
  // Throws std::runtime_error for audio it cannot measure.
  explicit MeasuringClip(PClip control, double gain = 1);

  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

  const ControlLevels& measured() const { return measured_; }

 private:
  varnello::FrameLevelFn level_;
  int samples_per_frame_;
  double gain_;
  ControlLevels measured_;
};

// Reads the control's mono audio once, frame by frame, as the filter does (at gain 1).
ControlLevels MeasureControl(const PClip& control, IScriptEnvironment* env, bool show_progress);

// The control as the filter reads it at `gain`: `control` itself at gain 1.
PClip Gained(const PClip& control, double gain);

// The noise floor in dBFS: the mean amplitude that the quietest tenth of the
// frames stays at or under (the 10th percentile). Minus infinity where a
// tenth of the frames is digital silence; NaN for a control of one frame.
double NoiseFloorDbfs(const ControlLevels& measured);

}  // namespace cli::analysis
