/*
 * Packs an identity and a payload behind a fixed header, and unpacks them again with every field
 * checked. SealIndexEntry and OpenIndexEntry share one Digest, so both hash the same bytes in the
 * same order. The opened entry's payload points into the caller's buffer, which must outlive it.
 */
#include "index/index_entry.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <cstring>
#include <memory>
#include <stdexcept>

namespace cli::index {
namespace {

constexpr size_t kMagicSize = sizeof kIndexEntryMagic - 1;
constexpr size_t kDigestSize = 32;
// 16 + 4 + 4 + 8 + 32 = 64. OpenIndexEntry reads at the fixed offsets 16, 20, 24 and 32, which
// follow from these sizes.
static_assert(kMagicSize == 16 && kMagicSize + 4 + 4 + 8 + kDigestSize == kIndexEntryHeaderSize);

struct ShaDeleter {
  void operator()(AVSHA* sha) const { av_free(sha); }
};

void Digest(const std::string& identity, const uint8_t* payload, size_t size, uint8_t out[kDigestSize]) {
  std::unique_ptr<AVSHA, ShaDeleter> sha(av_sha_alloc());
  if (!sha || av_sha_init(sha.get(), 256) < 0) throw std::bad_alloc();
  av_sha_update(sha.get(), reinterpret_cast<const uint8_t*>(identity.data()), identity.size());
  av_sha_update(sha.get(), payload, size);
  av_sha_final(sha.get(), out);
}

// Lowest byte first: 300 in 4 bytes becomes 2C 01 00 00.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t Little(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, as a byte would otherwise be shifted as an int, too narrow for 8
  // byte values.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<uint8_t> SealIndexEntry(const std::string& identity, const uint8_t* payload, size_t size) {
  // The identity's bound also keeps its length within the 4 bytes stored for it.
  if (identity.size() > kMostIdentityBytes || size > kMostPayloadBytes)
    throw std::length_error("an index cache entry of this size is not kept");
  std::vector<uint8_t> entry;
  entry.reserve(kIndexEntryHeaderSize + identity.size() + size);
  entry.insert(entry.end(), kIndexEntryMagic, kIndexEntryMagic + kMagicSize);
  PutLittle(entry, kIndexEntryVersion, 4);
  PutLittle(entry, identity.size(), 4);
  PutLittle(entry, size, 8);
  uint8_t digest[kDigestSize];
  Digest(identity, payload, size, digest);
  entry.insert(entry.end(), digest, digest + kDigestSize);
  entry.insert(entry.end(), identity.begin(), identity.end());
  if (size) entry.insert(entry.end(), payload, payload + size);
  return entry;
}

std::optional<IndexEntry> OpenIndexEntry(const uint8_t* data, size_t size) {
  // The size test comes first: it covers the fixed offsets read below and keeps the later
  // subtraction from wrapping.
  if (size < kIndexEntryHeaderSize || std::memcmp(data, kIndexEntryMagic, kMagicSize) != 0) return std::nullopt;
  if (Little(data + 16, 4) != kIndexEntryVersion) return std::nullopt;
  const uint64_t identity_size = Little(data + 20, 4);
  const uint64_t payload_size = Little(data + 24, 8);
  // Both lengths are capped before they are added, so the sum cannot wrap round to a matching
  // size.
  if (identity_size > kMostIdentityBytes || payload_size > kMostPayloadBytes) return std::nullopt;
  // An identity of 100 bytes and a payload of 1000 need exactly 1164 bytes with the header.
  if (size - kIndexEntryHeaderSize != identity_size + payload_size) return std::nullopt;
  IndexEntry entry;
  const uint8_t* identity = data + kIndexEntryHeaderSize;
  entry.identity.assign(reinterpret_cast<const char*>(identity), static_cast<size_t>(identity_size));
  entry.payload = identity + identity_size;
  entry.payload_size = static_cast<size_t>(payload_size);
  uint8_t digest[kDigestSize];
  Digest(entry.identity, entry.payload, entry.payload_size, digest);
  if (std::memcmp(digest, data + 32, kDigestSize) != 0) return std::nullopt;
  return entry;
}

}  // namespace cli::index
