// WAV files of steady tones at known levels, made sample by sample so that
// what the command measures can be checked against what was made.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ToneSpan {
  double seconds;
  double mean_dbfs;  // mean amplitude, 0 dB = full scale; -inf for silence
};

// A 16-bit 48 kHz mono WAV of a 500 Hz sine (a whole number of cycles in a
// frame at 25 fps) whose mean amplitude follows the spans.
void WriteToneWav(const std::string& path, const std::vector<ToneSpan>& spans);

}  // namespace testing_support
