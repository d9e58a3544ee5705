/*
 * Turns each span's mean level into a sine's peak and appends its samples to one buffer, written
 * out at the end.
 */
#include "tests/support/tone_wav.h"

#include <cmath>
#include <cstdint>

#include "tests/support/wav_writing.h"

namespace testing_support {
namespace {

constexpr int kRate = 48000;
constexpr double kFrequency = 500;

}  // namespace

void WriteToneWav(const std::string& path, const std::vector<ToneSpan>& spans) {
  std::vector<int16_t> samples;
  for (const ToneSpan& span : spans) {
    // The mean of |sin| is 2/π of its peak.
    const double peak = std::pow(10.0, span.mean_dbfs / 20) * M_PI / 2 * 32768;
    const auto count = static_cast<int64_t>(std::llround(span.seconds * kRate));
    for (int64_t i = 0; i < count; ++i) {
      // Time counts from the start of the file, not of the span, so the sine keeps its phase where
      // the level changes.
      const double t = static_cast<double>(samples.size()) / kRate;
      samples.push_back(static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * kFrequency * t))));
    }
  }
  WriteWav16(path, kRate, 1, samples);
}

}  // namespace testing_support
