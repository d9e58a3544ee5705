// Broadcast Wave files for the tests: a WAV stamped with the time of day
// its recording started, as field recorders write it.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Puts a bext chunk before the WAV file's other chunks, its time reference
// (samples since midnight) given. Throws std::runtime_error where the file
// is not a WAV.
void AddTimeReference(const std::string& path, uint64_t samples);

}  // namespace testing_support
