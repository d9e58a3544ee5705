// A stream's description as MP4 and Matroska keep it, avcC for H.264 and
// hvcC for HEVC: the bytes of each NAL unit's length in the packets, and
// the parameter sets (and, in hvcC, SEI) in arrays, each unit with a 16-bit
// length. Read once here for the camera's packets and for the output's
// description alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cli::copying {

struct DescribedUnit {
  const uint8_t* data = nullptr;
  int size = 0;
};

struct DescribedArray {
  int type = 0;               // the units' NAL unit type: hvcC's array type; avcC's kH264Sps or kH264Pps
  size_t start = 0, end = 0;  // the array's bytes in the description, from its count (hvcC: its type)
  std::vector<DescribedUnit> units;
};

struct StreamDescription {
  int length_size = 4;
  std::vector<DescribedArray> arrays;  // as far as they could be read
  // Every array was read to its end within the data; `end` is then where
  // they end (an avcC of the High profiles goes on with their fields).
  bool complete = false;
  size_t end = 0;
};

// The description `data` holds: nullopt where it is not one (empty, too
// short for its header, another version). A description cut short gives
// the units before the cut, complete false.
std::optional<StreamDescription> ReadStreamDescription(const uint8_t* data, int size, bool hevc);

}  // namespace cli::copying
