/*
 * Rebuilds a camera's avcC or hvcC record around a new list of parameter sets, keeping the
 * camera's leading bytes and what it holds besides its own sets. It also picks an id for the
 * encoder that none of the given sets has, and reads sets back out of length-prefixed units, so
 * that a caller can add the encoder's sets to the cameras' before asking for the record. An empty
 * result means that no record was made, and the caller falls back on the camera's own.
 */
#include "copying/sample_description.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "copying/hevc_set_ids.h"
#include "copying/nal_units.h"
#include "copying/stream_description.h"

namespace cli::copying {
namespace {

// One id serves the encoder's SPS and PPS alike, so the smaller range, the SPS's, sets the limit.
constexpr int kMaxH264SpsId = 31;
constexpr size_t kHvccConfigBytes = 22;  // before the count of arrays

void Put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The pointers lead into `sets`, in its order, and hold only as long as it lives unchanged.
std::vector<const ParameterSet*> OfKind(const std::vector<ParameterSet>& sets, SetKind kind) {
  std::vector<const ParameterSet*> found;
  for (const ParameterSet& set : sets)
    if (set.kind == kind) found.push_back(&set);
  return found;
}

// Whether two of the sets differ under the same kind and id.
bool SetsClash(const std::vector<ParameterSet>& sets) {
  // Equal units under one id are no clash: Distinct later keeps one of them.
  for (size_t a = 0; a < sets.size(); ++a)
    for (size_t b = a + 1; b < sets.size(); ++b)
      if (sets[a].kind == sets[b].kind && sets[a].id == sets[b].id && sets[a].unit != sets[b].unit) return true;
  return false;
}

// The sets each once.
std::vector<ParameterSet> Distinct(const std::vector<ParameterSet>& sets) {
  std::vector<ParameterSet> distinct;
  // Kind and id are read from the unit's own bytes, so comparing units is enough; the first of
  // equal ones keeps its place.
  for (const ParameterSet& set : sets)
    if (std::none_of(distinct.begin(), distinct.end(), [&](const ParameterSet& d) { return d.unit == set.unit; }))
      distinct.push_back(set);
  return distinct;
}

// avcC: the camera's first 5 bytes (version, profile, level, the length
// size), the counted SPS and PPS, then what the camera's has after its own
// (the chroma format and bit depths of the High profiles).
std::vector<uint8_t> Avcc(const uint8_t* data, int size, const std::vector<ParameterSet>& sets) {
  const std::optional<StreamDescription> camera = ReadStreamDescription(data, size, false);
  if (!camera || !camera->complete) return {};
  const std::vector<const ParameterSet*> sps = OfKind(sets, SetKind::kSps), pps = OfKind(sets, SetKind::kPps);
  if (sps.empty() || sps.size() > 31 || pps.empty() || pps.size() > 255) return {};
  std::vector<uint8_t> out(data, data + 5);
  // The count takes the low 5 bits below three set ones, so two SPS give 0xE2; hence the limit of
  // 31 above.
  out.push_back(static_cast<uint8_t>(0xe0 | sps.size()));
  for (const ParameterSet* set : sps) {
    Put16(out, set->unit.size());
    out.insert(out.end(), set->unit.begin(), set->unit.end());
  }
  out.push_back(static_cast<uint8_t>(pps.size()));
  for (const ParameterSet* set : pps) {
    Put16(out, set->unit.size());
    out.insert(out.end(), set->unit.begin(), set->unit.end());
  }
  out.insert(out.end(), data + camera->end, data + size);
  return out;
}

// hvcC: the camera's 22 bytes of description, complete arrays of the VPS,
// SPS and PPS, then the camera's own arrays of other units (SEI).
std::vector<uint8_t> Hvcc(const uint8_t* data, int size, const std::vector<ParameterSet>& sets) {
  const std::optional<StreamDescription> camera = ReadStreamDescription(data, size, true);
  if (!camera || !camera->complete) return {};
  // The number of arrays is written before the arrays, so the camera's others are counted first:
  // one of them makes it 3 + 1 = 4.
  size_t others = 0;
  for (const DescribedArray& array : camera->arrays)
    if (array.type < kHevcVps || array.type > kHevcPps) ++others;
  std::vector<uint8_t> out(data, data + kHvccConfigBytes);
  out.push_back(static_cast<uint8_t>(3 + others));
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<const ParameterSet*> units = OfKind(sets, static_cast<SetKind>(kind));
    if (units.empty()) return {};
    // SetKind's values run in the order of the NAL types, so kind 1 (SPS) gives 0x80 | 33 = 0xA1.
    out.push_back(static_cast<uint8_t>(0x80 | (kHevcVps + kind)));  // complete: none comes only in band
    Put16(out, units.size());
    for (const ParameterSet* set : units) {
      Put16(out, set->unit.size());
      out.insert(out.end(), set->unit.begin(), set->unit.end());
    }
  }
  for (const DescribedArray& array : camera->arrays)
    if (array.type < kHevcVps || array.type > kHevcPps) out.insert(out.end(), data + array.start, data + array.end);
  return out;
}

}  // namespace

int EncoderSetId(const std::vector<ParameterSet>& sets, bool hevc) {
  std::set<int> used;
  // Ids of all kinds are pooled, so the one chosen is free for each kind: with 0 and 1 taken,
  // H.264 gets 2.
  for (const ParameterSet& set : sets) used.insert(set.id);
  if (hevc) return used.count(kHevcRewrittenSetId) ? -1 : kHevcRewrittenSetId;
  for (int id = 0; id <= kMaxH264SpsId; ++id)
    if (!used.count(id)) return id;
  return -1;
}

std::vector<ParameterSet> SetsOf(const std::vector<uint8_t>& units, bool hevc) {
  std::vector<ParameterSet> sets;
  ForEachLengthPrefixed(units.data(), static_cast<int>(units.size()), 4, [&](const uint8_t* unit, int length) {
    // A new set for each unit, as the last one was moved from; units of other types are passed
    // over.
    ParameterSet set;
    if (ReadParameterSet(unit, length, hevc, set)) sets.push_back(std::move(set));
  });
  return sets;
}

std::vector<uint8_t> DescriptionWithSets(const AVCodecParameters& camera, bool hevc,
                                         const std::vector<ParameterSet>& sets) {
  if (SetsClash(sets)) return {};
  const std::vector<ParameterSet> distinct = Distinct(sets);
  return hevc ? Hvcc(camera.extradata, camera.extradata_size, distinct)
              : Avcc(camera.extradata, camera.extradata_size, distinct);
}

}  // namespace cli::copying
