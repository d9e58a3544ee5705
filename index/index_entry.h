// The bytes of one index cache entry: FFMS2's index of a file, sealed with
// the identity of the file it was made from and a SHA-256 digest of both.
// FFMS2 reads an index's bytes as they come (a damaged one can make it
// write out of bounds), so only bytes that were sealed here, for the very
// file being opened, are ever handed to it.
//
// Layout (integers little-endian):
//   16 bytes  "varnello-ffindex" (kIndexEntryMagic)
//    4 bytes  format version (kIndexEntryVersion)
//    4 bytes  identity length
//    8 bytes  payload length
//   32 bytes  SHA-256 of the identity followed by the payload
//   identity, then payload (FFMS2's own index bytes); nothing after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli::index {

inline constexpr char kIndexEntryMagic[] = "varnello-ffindex";  // 16 characters, stored without the NUL
inline constexpr uint32_t kIndexEntryVersion = 1;
inline constexpr size_t kIndexEntryHeaderSize = 64;
// Bounds that no real entry comes near: an hour at 60 fps indexes to well
// under a megabyte.
inline constexpr size_t kMostIdentityBytes = 64 * 1024;
inline constexpr uint64_t kMostPayloadBytes = uint64_t{1} << 30;

// An entry for `payload` made from the file that `identity` describes.
std::vector<uint8_t> SealIndexEntry(const std::string& identity, const uint8_t* payload, size_t size);

// What an entry holds, where every length and the digest check out.
struct IndexEntry {
  std::string identity;
  const uint8_t* payload = nullptr;  // into the bytes given
  size_t payload_size = 0;
};

// The entry in `data`, or nullopt where anything about it fails: its magic,
// version, lengths (exactly the bytes given) or digest.
std::optional<IndexEntry> OpenIndexEntry(const uint8_t* data, size_t size);

}  // namespace cli::index
