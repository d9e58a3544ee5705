#include "copying/hevc_set_ids.h"

#include <cstddef>
#include <utility>

#include "copying/nal_units.h"
#include "copying/parameter_sets.h"

namespace cli::copying {
namespace {

constexpr int kHevcLastSlice = kHevcCleanRandomAccess;  // the last slice type this rewrites

// Copies bits from `in` to a new payload, some of them replaced on the way.
class BitCopy {
 public:
  explicit BitCopy(std::vector<uint8_t> in) : in_(std::move(in)) {}
  bool ok() const { return ok_ && in_.ok(); }
  uint32_t Copy(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t bit = Read();
      Write(bit);
      value = (value << 1) | bit;
    }
    return value;
  }
  // Reads `count` bits and writes `value` in their place.
  uint32_t Replace(int count, uint32_t value) {
    uint32_t old = 0;
    for (int i = 0; i < count; ++i) old = (old << 1) | Read();
    for (int i = count - 1; i >= 0; --i) Write((value >> i) & 1);
    return old;
  }
  // Reads a ue(v) and writes `value` in its place as ue(v) where it was 0.
  bool ReplaceZeroUnsigned(uint32_t value) {
    if (Read() != 1) return ok_ = false;  // not 0
    int bits = 0;
    while ((value + 1) >> (bits + 1)) ++bits;
    for (int i = 0; i < bits; ++i) Write(0);
    for (int i = bits; i >= 0; --i) Write(((value + 1) >> i) & 1);
    return true;
  }
  // The rest, to the last bit; the output as bytes.
  std::vector<uint8_t> Finish() {
    while (!in_.at_end()) Write(Read());
    if (written_ % 8 != 0) ok_ = false;
    return out_;
  }

 private:
  uint32_t Read() { return in_.Bits(1); }
  void Write(uint32_t bit) {
    if (written_ % 8 == 0) out_.push_back(0);
    if (bit) out_.back() = static_cast<uint8_t>(out_.back() | (0x80 >> (written_ % 8)));
    ++written_;
  }
  BitReader in_;
  std::vector<uint8_t> out_;
  size_t written_ = 0;
  bool ok_ = true;
};

// The SPS's fields up to its id: the VPS's id, the sub-layers,
// profile_tier_level(); false where the VPS's id is not 0.
bool CopySpsStart(BitCopy& bits) {
  if (bits.Replace(4, kHevcRewrittenSetId) != 0) return false;  // sps_video_parameter_set_id
  const int max_sub_layers_minus1 = static_cast<int>(bits.Copy(3));
  bits.Copy(1);
  bits.Copy(8);   // general profile space, tier and profile
  bits.Copy(32);  // the compatibility flags
  bits.Copy(48);  // the constraint flags
  bits.Copy(8);   // general_level_idc
  PassSubLayerProfiles([&](int count) { return bits.Copy(count); }, max_sub_layers_minus1);
  return true;
}

}  // namespace

std::vector<uint8_t> WithHevcSetIds(const uint8_t* unit, int size) {
  const std::vector<uint8_t> unchanged(unit, unit + size);
  if (size <= 2) return unchanged;
  const int type = NalType(unit, true);
  if (type > kHevcLastSlice && type != kHevcVps && type != kHevcSps && type != kHevcPps) return unchanged;
  BitCopy bits(Unescaped(unit + 2, size - 2));
  if (type == kHevcVps) {
    if (bits.Replace(4, kHevcRewrittenSetId) != 0) return unchanged;
  } else if (type == kHevcSps) {
    if (!CopySpsStart(bits) || !bits.ReplaceZeroUnsigned(kHevcRewrittenSetId)) return unchanged;
  } else if (type == kHevcPps) {
    if (!bits.ReplaceZeroUnsigned(kHevcRewrittenSetId) || !bits.ReplaceZeroUnsigned(kHevcRewrittenSetId))
      return unchanged;
  } else {
    bits.Copy(1);                              // first_slice_segment_in_pic_flag
    if (type >= kHevcBrokenLink) bits.Copy(1);  // no_output_of_prior_pics_flag
    if (!bits.ReplaceZeroUnsigned(kHevcRewrittenSetId)) return unchanged;
  }
  const std::vector<uint8_t> rbsp = bits.Finish();
  if (!bits.ok()) return unchanged;
  std::vector<uint8_t> out(unit, unit + 2);
  AppendEscaped(out, rbsp);
  return out;
}

std::vector<uint8_t> WithHevcSetIds(const std::vector<uint8_t>& units, int length_size) {
  std::vector<uint8_t> out;
  ForEachLengthPrefixed(units.data(), static_cast<int>(units.size()), length_size, [&](const uint8_t* unit, int size) {
    const std::vector<uint8_t> rewritten = WithHevcSetIds(unit, size);
    AppendLengthPrefixed(out, rewritten.data(), rewritten.size(), length_size);
  });
  return out;
}

}  // namespace cli::copying
