#include "copying/parameter_sets.h"

#include <cstddef>

#include "copying/nal_units.h"

namespace cli::copying {
namespace {

bool H264HighProfile(uint32_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
  }
}

// HEVC's profile_tier_level() with its profile present, up to the SPS's id after it.
void SkipProfileTierLevel(BitReader& bits, int max_sub_layers_minus1) {
  bits.Skip(96);  // the general profile, its flags and level
  PassSubLayerProfiles([&](int count) { return bits.Bits(count); }, max_sub_layers_minus1);
}

}  // namespace

bool ReadParameterSet(const uint8_t* unit, int size, bool hevc, ParameterSet& set) {
  const int header = hevc ? 2 : 1;
  if (size <= header) return false;
  const int type = NalType(unit, hevc);
  BitReader bits(unit + header, size - header);
  if (hevc && type == kHevcVps) {
    set.kind = SetKind::kVps;
    set.id = static_cast<int>(bits.Bits(4));
  } else if (hevc && type == kHevcSps) {
    set.kind = SetKind::kSps;
    bits.Skip(4);  // the VPS's id
    const int max_sub_layers_minus1 = static_cast<int>(bits.Bits(3));
    bits.Skip(1);
    SkipProfileTierLevel(bits, max_sub_layers_minus1);
    set.id = static_cast<int>(bits.Unsigned());
  } else if ((hevc && type == kHevcPps) || (!hevc && type == kH264Pps)) {
    set.kind = SetKind::kPps;
    set.id = static_cast<int>(bits.Unsigned());
  } else if (!hevc && type == kH264Sps) {
    set.kind = SetKind::kSps;
    bits.Skip(24);  // profile, constraints, level
    set.id = static_cast<int>(bits.Unsigned());
  } else {
    return false;
  }
  if (!bits.ok()) return false;
  set.unit.assign(unit, unit + size);
  return true;
}

bool AllowsLossless(const ParameterSet& set, bool hevc) {
  const int header = hevc ? 2 : 1;
  BitReader bits(set.unit.data() + header, static_cast<int>(set.unit.size()) - header);
  if (!hevc) {
    if (set.kind != SetKind::kSps) return false;
    const uint32_t profile = bits.Bits(8);
    bits.Skip(16);
    bits.Unsigned();  // the id
    if (!H264HighProfile(profile)) return false;
    if (bits.Unsigned() == 3) bits.Skip(1);  // chroma_format_idc 4:4:4: separate_colour_plane_flag
    bits.Unsigned();                         // bit depths
    bits.Unsigned();
    return bits.Bits(1) != 0 && bits.ok();
  }
  if (set.kind != SetKind::kPps) return false;
  bits.Unsigned();                    // the PPS's id
  bits.Unsigned();                    // the SPS's
  bits.Skip(1 + 1 + 3 + 1 + 1);       // dependent slices, output flag, extra header bits, sign hiding, cabac init
  bits.Unsigned();                    // num_ref_idx_l0_default_active_minus1
  bits.Unsigned();                    // l1
  bits.SkipSigned();                  // init_qp_minus26
  bits.Skip(2);                       // constrained intra prediction, transform skip
  if (bits.Bits(1)) bits.Unsigned();  // cu_qp_delta_enabled_flag: diff_cu_qp_delta_depth
  bits.SkipSigned();                  // cb and cr qp offsets
  bits.SkipSigned();
  bits.Skip(3);  // slice chroma qp offsets, weighted prediction, weighted bi-prediction
  return bits.Bits(1) != 0 && bits.ok();
}

bool SetsInForce::Take(const ParameterSet& set) {
  std::vector<uint8_t>& held = sets_[{set.kind, set.id}];
  if (held == set.unit) return false;
  held = set.unit;
  return true;
}

std::vector<uint8_t> SetsInForce::Prefixed(int length_size) const {
  std::vector<uint8_t> out;
  for (const auto& [key, unit] : sets_) AppendLengthPrefixed(out, unit.data(), unit.size(), length_size);
  return out;
}

}  // namespace cli::copying
