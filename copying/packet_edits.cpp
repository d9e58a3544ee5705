/*
 * Edits a packet in place for its caller: one edit builds a larger packet and moves it into the
 * old one, the other rewrites header bytes without changing a length.
 */
#include "copying/packet_edits.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <stdexcept>

#include "copying/nal_units.h"
#include "copying/parameter_sets.h"
#include "libav/libav_handles.h"

namespace cli::copying {
void Prepend(AVPacket* packet, const std::vector<uint8_t>& prefix) {
  libav::PacketPtr joined(av_packet_alloc());
  if (!joined || av_new_packet(joined.get(), static_cast<int>(prefix.size()) + packet->size) < 0)
    throw std::runtime_error("cannot hold a packet");
  std::copy(prefix.begin(), prefix.end(), joined->data);
  std::copy(packet->data, packet->data + packet->size, joined->data + prefix.size());
  // The properties must be copied before the unref, which resets them along with the data.
  av_packet_copy_props(joined.get(), packet);
  av_packet_unref(packet);
  av_packet_move_ref(packet, joined.get());
}

void MarkBrokenLink(AVPacket* packet, int length_size) {
  if (av_packet_make_writable(packet) < 0) throw std::runtime_error("cannot hold a packet");
  ForEachLengthPrefixed(packet->data, packet->size, length_size, [&](const uint8_t* unit, int) {
    uint8_t& header = packet->data[unit - packet->data];
    // 0x81 keeps the bits on either side of the type: a first byte of 0x2A (type 21) becomes 0x20
    // (type 16).
    if (NalType(&header, true) == kHevcCleanRandomAccess)
      header = static_cast<uint8_t>((header & 0x81) | (kHevcBrokenLink << 1));
  });
}

}  // namespace cli::copying
