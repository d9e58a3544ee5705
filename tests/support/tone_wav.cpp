/*
 * Synthesises a mono sine whose peak is derived from the wanted mean level, then writes it behind
 * a hand-built 44-byte WAV header. Header fields and samples go through Put, low byte first.
 */
#include "tests/support/tone_wav.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr int kRate = 48000;
constexpr double kFrequency = 500;

void Put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

void WriteToneWav(const std::string& path, const std::vector<ToneSpan>& spans) {
  std::vector<int16_t> samples;
  for (const ToneSpan& span : spans) {
    // The mean of |sin| is 2/π of its peak.
    const double peak = std::pow(10.0, span.mean_dbfs / 20) * M_PI / 2 * 32768;
    const auto count = static_cast<int64_t>(std::llround(span.seconds * kRate));
    for (int64_t i = 0; i < count; ++i) {
      // Time runs from the start of the file, not of the span, so the phase carries on when the
      // level changes.
      const double t = static_cast<double>(samples.size()) / kRate;
      samples.push_back(static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * kFrequency * t))));
    }
  }
  std::ofstream out(path, std::ios::binary);
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36.
  Put(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 1, 2);  // mono
  Put(out, kRate, 4);
  Put(out, kRate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, data_bytes, 4);
  for (int16_t s : samples) Put(out, static_cast<uint16_t>(s), 2);
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace testing_support
