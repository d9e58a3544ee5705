/*
 * Assembles a whole WAV file in memory, a 44-byte header and then the samples, and writes it in
 * one go. Put lays every number out byte by byte, so the result does not depend on the machine's
 * byte order.
 */
#include "tests/support/wav_writing.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

// Lowest byte first, as RIFF wants: 16 in four bytes is 10 00 00 00 in hex.
void Put(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

int16_t SampleOf(double value) { return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767)); }

void WriteWav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  bytes.reserve(44 + samples.size() * 2);
  // The RIFF size leaves out the first 8 of the 44 header bytes, hence 36.
  Put(bytes, 36 + data_bytes, 4);
  bytes += "WAVEfmt ";
  Put(bytes, 16, 4);
  Put(bytes, 1, 2);  // PCM
  Put(bytes, static_cast<uint32_t>(channels), 2);
  Put(bytes, static_cast<uint32_t>(rate), 4);
  Put(bytes, static_cast<uint32_t>(rate * 2 * channels), 4);
  Put(bytes, static_cast<uint32_t>(2 * channels), 2);
  Put(bytes, 16, 2);
  bytes += "data";
  Put(bytes, data_bytes, 4);
  for (int16_t sample : samples) Put(bytes, static_cast<uint16_t>(sample), 2);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace testing_support
