/*
 * Strips and restores emulation prevention bytes, writes length prefixes and reads bits from an
 * unescaped payload; a read past the end makes ok() false for good, so a caller can parse on and
 * check once.
 */
#include "copying/nal_units.h"

namespace cli::copying {

std::vector<uint8_t> Unescaped(const uint8_t* data, int size) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (int i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

void AppendEscaped(std::vector<uint8_t>& out, const std::vector<uint8_t>& rbsp) {
  int zeros = 0;
  for (uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
  if (!rbsp.empty() && rbsp.back() == 0) out.push_back(3);  // a unit never ends in 0 (cabac_zero_words)
}

void AppendLengthPrefixed(std::vector<uint8_t>& out, const uint8_t* unit, size_t size, int length_size) {
  for (int i = length_size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), unit, unit + size);
}

uint32_t BitReader::Bits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
  return value;
}

uint32_t BitReader::Unsigned() {
  int zeros = 0;
  while (ok_ && Bit() == 0) ++zeros;
  // A shift by 32 or more is undefined for a 32-bit value, so a longer run of zeros fails the
  // read.
  if (zeros > 31) ok_ = false;
  // For the bits 00101, two zeros and the 1 are consumed, then 3 plus binary 01 gives 4.
  return ok_ ? (1u << zeros) - 1 + Bits(zeros) : 0;
}

uint32_t BitReader::Bit() {
  if (at_end()) {
    ok_ = false;
    return 0;
  }
  const uint32_t bit = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
  ++at_;
  return bit;
}

}  // namespace cli::copying
