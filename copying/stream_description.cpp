#include "copying/stream_description.h"

#include "copying/nal_units.h"

namespace cli::copying {
namespace {

constexpr int kAvccHeader = 5, kHvccHeader = 23;  // up to the first count

// Reads `count` units, each after a 16-bit length, from `at` into `array`;
// false where the data ends first.
bool ReadUnits(const uint8_t* data, int size, int count, int& at, DescribedArray& array) {
  for (int u = 0; u < count; ++u) {
    if (at + 2 > size) return false;
    const int length = (data[at] << 8) | data[at + 1];
    at += 2;
    if (at + length > size) return false;
    array.units.push_back(DescribedUnit{data + at, length});
    at += length;
  }
  array.end = static_cast<size_t>(at);
  return true;
}

// avcC: version 1, profile, compatibility, level, the length size, then
// the SPS and the PPS, each counted.
bool ReadAvccArrays(const uint8_t* data, int size, StreamDescription& description) {
  int at = kAvccHeader;
  for (const int type : {kH264Sps, kH264Pps}) {
    if (at >= size) return false;
    DescribedArray& array = description.arrays.emplace_back();
    array.type = type;
    array.start = static_cast<size_t>(at);
    const int count = type == kH264Sps ? data[at] & 0x1f : data[at];
    ++at;
    if (!ReadUnits(data, size, count, at, array)) return false;
  }
  description.end = static_cast<size_t>(at);
  return true;
}

// hvcC: 22 bytes of description (the length size in the last), then the
// count of arrays, each with its type and a 16-bit count.
bool ReadHvccArrays(const uint8_t* data, int size, StreamDescription& description) {
  int at = kHvccHeader;
  for (int n = 0; n < data[kHvccHeader - 1]; ++n) {
    if (at + 3 > size) return false;
    DescribedArray& array = description.arrays.emplace_back();
    array.type = data[at] & 0x3f;
    array.start = static_cast<size_t>(at);
    const int count = (data[at + 1] << 8) | data[at + 2];
    at += 3;
    if (!ReadUnits(data, size, count, at, array)) return false;
  }
  description.end = static_cast<size_t>(at);
  return true;
}

}  // namespace

std::optional<StreamDescription> ReadStreamDescription(const uint8_t* data, int size, bool hevc) {
  if (!data || size < (hevc ? kHvccHeader : kAvccHeader + 2) || data[0] != 1) return std::nullopt;
  StreamDescription description;
  description.length_size = (data[hevc ? 21 : 4] & 3) + 1;
  description.complete = hevc ? ReadHvccArrays(data, size, description) : ReadAvccArrays(data, size, description);
  return description;
}

}  // namespace cli::copying
