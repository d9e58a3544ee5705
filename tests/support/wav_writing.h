// 16-bit PCM WAV files for the tests' sound, from samples made in the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A full-scale value (-1 to 1, clamped) as a 16-bit sample.
int16_t SampleOf(double value);

// `samples`, interleaved across `channels`, at `rate` per second. Throws
// std::runtime_error where the file cannot be written.
void WriteWav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);

}  // namespace testing_support
