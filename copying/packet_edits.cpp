#include "copying/packet_edits.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <stdexcept>

#include "libav/libav_handles.h"

namespace cli::copying {
namespace {

constexpr int kHevcBrokenLink = 16, kHevcCleanRandomAccess = 21;  // BLA_W_LP, CRA_NUT

}  // namespace

void Prepend(AVPacket* packet, const std::vector<uint8_t>& prefix) {
  libav::PacketPtr joined(av_packet_alloc());
  if (!joined || av_new_packet(joined.get(), static_cast<int>(prefix.size()) + packet->size) < 0)
    throw std::runtime_error("cannot hold a packet");
  std::copy(prefix.begin(), prefix.end(), joined->data);
  std::copy(packet->data, packet->data + packet->size, joined->data + prefix.size());
  av_packet_copy_props(joined.get(), packet);
  av_packet_unref(packet);
  av_packet_move_ref(packet, joined.get());
}

void MarkBrokenLink(AVPacket* packet, int length_size) {
  if (av_packet_make_writable(packet) < 0) throw std::runtime_error("cannot hold a packet");
  int at = 0;
  while (at + length_size <= packet->size) {
    int64_t length = 0;
    for (int i = 0; i < length_size; ++i) length = (length << 8) | packet->data[at + i];
    at += length_size;
    if (length <= 0 || length > packet->size - at) return;
    uint8_t& header = packet->data[at];
    if (((header >> 1) & 0x3f) == kHevcCleanRandomAccess)
      header = static_cast<uint8_t>((header & 0x81) | (kHevcBrokenLink << 1));
    at += static_cast<int>(length);
  }
}

}  // namespace cli::copying
