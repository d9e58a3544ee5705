// Writes a clip's 16-bit audio as a WAV file.
#pragma once

#include <cstdint>
#include <string>

#include "clip.h"

namespace generated {

// The first `samples` samples of the clip's audio, all its channels; throws
// frameserver::HostError when the file cannot be written.
void WriteWav(const std::string& path, IClip& clip, int64_t samples);

}  // namespace generated
