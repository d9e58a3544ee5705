// Damaged copies of MP4 and MOV files that libav wrote: the file's bytes,
// its boxes found by their path, their fields rewritten in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class Mp4Bytes {
 public:
  explicit Mp4Bytes(const std::string& path);  // throws std::runtime_error
  void Save(const std::string& path) const;
  size_t size() const { return bytes_.size(); }

  // Where the payload of the box at `path` starts: box types joined by '/',
  // the first box of each type, "trak:1" for the second track. Throws
  // std::runtime_error where there is none.
  size_t Payload(const std::string& path) const;
  // Where each entry of a table box starts: its entry count is the 32 bits
  // at `count_at` in its payload, its entries of `entry_size` bytes follow.
  std::vector<size_t> Entries(const std::string& path, size_t count_at, size_t entry_size) const;

  uint32_t Be32(size_t at) const;
  void SetBe32(size_t at, uint32_t value);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace testing_support
