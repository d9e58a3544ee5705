// The NAL units of H.264 and HEVC as copying reads them: the types it looks
// for, a unit's type from its header, and the bits of a unit's payload, its
// emulation prevention bytes (00 00 03) taken out or put back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace cli::copying {

inline constexpr int kH264IdrSlice = 5, kH264Sei = 6, kH264Sps = 7, kH264Pps = 8;
// HEVC's pictures that decoding may start at run from BLA_W_LP to CRA_NUT.
inline constexpr int kHevcBrokenLink = 16, kHevcCleanRandomAccess = 21;  // BLA_W_LP, CRA_NUT
inline constexpr int kHevcVps = 32, kHevcSps = 33, kHevcPps = 34;

// A unit's type, from its first header byte.
inline int NalType(const uint8_t* unit, bool hevc) { return hevc ? (unit[0] >> 1) & 0x3f : unit[0] & 0x1f; }

// The payload without its emulation prevention bytes.
std::vector<uint8_t> Unescaped(const uint8_t* data, int size);

// Appends `rbsp` to `out` with an emulation prevention byte wherever two
// zeros come before 0 to 3, and after a last zero.
void AppendEscaped(std::vector<uint8_t>& out, const std::vector<uint8_t>& rbsp);

// Appends `size` bytes of `unit` to `out` after their length in
// `length_size` bytes, as length-prefixed packets hold their units.
void AppendLengthPrefixed(std::vector<uint8_t>& out, const uint8_t* unit, size_t size, int length_size);

// Reads a payload's bits, emulation prevention bytes left out. Past the end
// every bit reads 0 and ok() turns false.
class BitReader {
 public:
  BitReader(const uint8_t* data, int size) : bytes_(Unescaped(data, size)) {}
  explicit BitReader(std::vector<uint8_t> rbsp) : bytes_(std::move(rbsp)) {}

  bool ok() const { return ok_; }
  bool at_end() const { return at_ >= bytes_.size() * 8; }
  uint32_t Bits(int count);
  // ue(v): exp-Golomb.
  uint32_t Unsigned();
  void Skip(int count) { Bits(count); }
  // se(v), passed over: it is coded as long as ue(v).
  void SkipSigned() { Unsigned(); }

 private:
  uint32_t Bit();

  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace cli::copying
