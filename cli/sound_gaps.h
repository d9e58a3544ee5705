// Gaps in a file's sound: stretches that its packets' timestamps skip.
// They are silence, so that the sound after them stays in step with the
// pictures, and each is told with its times.
#pragma once

#include <string>

#include "cli/streamed_audio.h"

namespace cli {

// The warning for a gap in a file's sound, naming the file.
std::string SoundGapWarning(const std::string& path, const TimeStretch& gap);

}  // namespace cli
