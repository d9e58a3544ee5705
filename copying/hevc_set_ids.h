// x265 writes its VPS, SPS and PPS under id 0, the ids cameras use too, and
// takes no other: its NAL units rewritten to other ids, so that the
// re-encoded pictures' sets replace none of the camera's. The new id is
// coded in 9 bits where 0 takes 1, so that what follows moves by a whole
// byte and the slices' data stays byte-aligned as it is.
#pragma once

#include <cstdint>
#include <vector>

namespace cli::copying {

// The id that the rewritten sets take: coded in 9 bits as exp-Golomb, and a
// VPS id (4 bits) too.
constexpr int kHevcRewrittenSetId = 15;

// An HEVC NAL unit (its 2-byte header first, no length or start code) with
// the ids of its VPS, SPS or PPS and those it refers to (a slice's PPS) at 0
// made kHevcRewrittenSetId; any other unit as it is. Returns the unit
// unchanged where an id is not 0.
std::vector<uint8_t> WithHevcSetIds(const uint8_t* unit, int size);

// Each NAL unit of `units`, each after its length in `length_size` bytes
// (4: the lengths grow by a byte or two), so rewritten.
std::vector<uint8_t> WithHevcSetIds(const std::vector<uint8_t>& units, int length_size);

}  // namespace cli::copying
