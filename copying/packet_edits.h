// Edits to a copied camera packet on its way into the output: what joining
// stretches of two streams needs of the packets themselves.
#pragma once

#include <cstdint>
#include <vector>

struct AVPacket;

namespace cli::copying {

// Puts `prefix` (a stream's parameter sets) before the packet's data, its
// properties kept. Throws std::runtime_error where memory runs out.
void Prepend(AVPacket* packet, const std::vector<uint8_t>& prefix);

// Makes the slices of an HEVC CRA picture those of a BLA picture (the same
// picture after a splice), which starts a coded sequence of its own, its
// leading pictures not looked for; any other picture stays as it is.
// `length_size` is the bytes of each NAL unit's length before it.
void MarkBrokenLink(AVPacket* packet, int length_size);

}  // namespace cli::copying
