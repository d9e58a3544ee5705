// The pause latch: turns frame levels, in frame order, into switch points.
#pragma once

#include <cstdint>

#include "switch_list.h"

namespace varnello {

class PauseDetector {
 public:
  PauseDetector(int pause_frames, int plevel, int switchat)
      : pause_frames_(pause_frames), plevel_(plevel), switchat_(switchat) {}

  // Frame `frame` measured `level`. A quiet run longer than pause_frames
  // records one point, switchat tenths of the run after the last loud frame;
  // the next point can follow only after a loud frame.
  void Classify(int frame, int level, SwitchList& list) {
    if (level > plevel_) {
      last_loud_frame_ = frame;
      pause_latched_ = false;
      return;
    }
    const int run = frame - last_loud_frame_;
    if (run > pause_frames_ && !pause_latched_) {
      list.Append(static_cast<int32_t>(last_loud_frame_ + static_cast<int64_t>(run) * switchat_ / 10));
      pause_latched_ = true;
    }
  }

  // The most recent loud frame: 0, which stands as loud, until one is found.
  int last_loud_frame() const { return last_loud_frame_; }

 private:
  const int pause_frames_;   // the longest quiet run that is not yet a pause
  const int plevel_;         // levels at or below this are quiet
  const int switchat_;       // tenths of the run, 0 to 10
  int last_loud_frame_ = 0;  // the most recent loud frame; 0 until one is found
  bool pause_latched_ = false;  // a point was recorded for the current quiet run
};

}  // namespace varnello
