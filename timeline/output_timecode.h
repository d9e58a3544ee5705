// The timecode that a rendered output keeps: clip1's, moved to the output's
// first frame.
#pragma once

#include <string>

#include "timeline/inputs.h"

namespace cli::timeline {

// clip1's timecode at the output's first frame, counted at the output's
// rate (drop-frame kept where that rate takes it), as WriterSettings::timecode
// takes it; empty where clip1 has none.
std::string OutputTimecode(const Inputs& inputs);

}  // namespace cli::timeline
