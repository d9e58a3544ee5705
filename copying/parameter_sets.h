// The parameter sets of an H.264 or HEVC stream (VPS, SPS, PPS): each one's
// kind and id read from its first bits, the ones in force as a stream gives
// them (a later set of the same kind and id replaces an earlier one), and
// what they say of lossless coding.
#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace cli::copying {

enum class SetKind { kVps = 0, kSps = 1, kPps = 2 };

struct ParameterSet {
  SetKind kind = SetKind::kSps;
  int id = 0;
  std::vector<uint8_t> unit;  // the NAL unit, its header first, without a length or a start code
};

// `unit` as a parameter set; false where it is another NAL unit or too short to say its id.
bool ReadParameterSet(const uint8_t* unit, int size, bool hevc, ParameterSet& set);

// Whether the set allows pictures coded without loss: an H.264 SPS with
// qpprime_y_zero_transform_bypass_flag, an HEVC PPS with
// transquant_bypass_enabled_flag.
bool AllowsLossless(const ParameterSet& set, bool hevc);

// The sets a stream has given so far, the last of each kind and id.
class SetsInForce {
 public:
  // Whether the set changed what is in force.
  bool Take(const ParameterSet& set);
  // Every set in force, VPS before SPS before PPS, each after its length in `length_size` bytes.
  std::vector<uint8_t> Prefixed(int length_size) const;
  const std::map<std::pair<SetKind, int>, std::vector<uint8_t>>& sets() const { return sets_; }

 private:
  std::map<std::pair<SetKind, int>, std::vector<uint8_t>> sets_;
};

// Calls `take` with each NAL unit of a length-prefixed packet and its size,
// until a length runs past the end, or until `take` returns true where it
// returns a bool.
template <typename Take>
void ForEachLengthPrefixed(const uint8_t* data, int size, int length_size, Take take) {
  int at = 0;
  while (at + length_size <= size) {
    int64_t length = 0;
    for (int i = 0; i < length_size; ++i) length = (length << 8) | data[at + i];
    at += length_size;
    if (length <= 0 || length > size - at) return;
    if constexpr (std::is_same_v<std::invoke_result_t<Take, const uint8_t*, int>, bool>) {
      if (take(data + at, static_cast<int>(length))) return;
    } else {
      take(data + at, static_cast<int>(length));
    }
    at += static_cast<int>(length);
  }
}

// The sub-layers' part of HEVC's profile_tier_level() with its profile
// present, which follows the general profile, its flags and level (96
// bits): `take(count)` reads (or copies) that many bits and gives their value.
template <typename Take>
void PassSubLayerProfiles(Take take, int max_sub_layers_minus1) {
  bool profile[8] = {false}, level[8] = {false};
  for (int i = 0; i < max_sub_layers_minus1; ++i) {
    profile[i] = take(1) != 0;
    level[i] = take(1) != 0;
  }
  if (max_sub_layers_minus1 > 0)
    for (int i = max_sub_layers_minus1; i < 8; ++i) take(2);
  for (int i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile[i]) take(88);
    if (level[i]) take(8);
  }
}

}  // namespace cli::copying
