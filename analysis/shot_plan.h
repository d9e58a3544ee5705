// The shots the output shows, from the filter's switches: where the camera
// the filter chose has no picture the other is shown, a switch that would
// end a shot too soon after its start or that falls in the quiet before the
// first word is passed over, and later switches alternate from the camera
// on screen. Pure: the filter's sources, the cameras' coverage and the
// control's levels in, the plan out.
#pragma once

#include <string>
#include <vector>

namespace cli::analysis {

// Why one of the filter's switches was not taken.
enum class PassedOverReason {
  kMinShot,    // the shot on screen started less than the shortest shot before it
  kLeadIn,     // before the control's first loud frame
  kNoPicture,  // the camera it would cut to has no picture there, and the one on screen has
};

// "min-shot", "lead-in", "no picture".
const char* ReasonName(PassedOverReason reason);

struct PassedOverSwitch {
  int frame = 0;
  PassedOverReason reason = PassedOverReason::kMinShot;
};

struct ShotRules {
  int min_shot_frames = 0;  // a switch sooner than this after its shot's start is passed over; 0: none
};

struct ShotInputs {
  // The filter's source of each output frame: 1, 2, or 0 where it handed
  // out black (the camera it chose has no picture there).
  std::vector<int> sources;
  // Whether each camera (0: clip1, 1: clip2) has a picture at each output
  // frame; empty: at every frame.
  std::vector<bool> covered[2];
  // The control's level of each frame on the filter's scale (-1 where not
  // measured) and the plevel at or below which a frame is quiet.
  std::vector<int> levels;
  int plevel = 0;
};

struct ShotPlan {
  std::vector<int> sources;  // what each output frame shows: 1, 2, or 0 for black (neither has a picture)
  // The camera on at each frame, 1 or 2, black frames included: what the
  // report and the exports list.
  std::vector<int> cameras;
  std::vector<PassedOverSwitch> passed_over;  // in frame order
};

// The plan. With no rule and full coverage before and after the first loud
// frame, it shows the filter's sources.
ShotPlan PlanShots(const ShotInputs& inputs, const ShotRules& rules);

// Output frames that `seconds` of shot last at fps_num/fps_den, to the nearest; 0 for 0.
int ShotFrames(double seconds, unsigned fps_num, unsigned fps_den);

}  // namespace cli::analysis
