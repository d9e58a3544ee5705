// A conversation's plan against the cameras' pictures: a camera started
// late or stopped early has no picture there, so the plan shows another
// camera instead of black.
#pragma once

#include <vector>

#include "speakers/speaker_plan.h"

namespace cli::speakers {

// Where the camera `plan` shows has no picture (covered[camera][frame]
// false; an empty list: every frame), the wide camera (`wide`, -1 for none)
// is shown where it has one, else the first camera in order that has; the
// planned camera stays where none has. Those frames' shots are of reason
// kNoPicture, with no speaker; the shots are made again from the cameras.
void CoverPlan(SpeakerPlan& plan, const std::vector<std::vector<bool>>& covered, int wide);

}  // namespace cli::speakers
