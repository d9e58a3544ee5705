// Interleaved 16-bit samples in blocks of a fixed size: appended at the end
// and dropped from the front, without ever moving what is held, so that a
// growing sound takes what it holds (not room for twice that, nor a copy of
// it while it grows), and what is dropped is given back block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace cli::sound {

class SampleBlocks {
 public:
  size_t size() const { return size_; }
  void Append(const int16_t* values, size_t count);
  // Drops the first `count` values.
  void DropFront(size_t count);
  void Clear();
  // Copies `count` values from value `from` on.
  void CopyOut(size_t from, size_t count, int16_t* out) const;

 private:
  // 64 kB: well under the allocator's threshold for mapping memory of its own.
  static constexpr size_t kBlockValues = size_t{1} << 15;

  std::deque<std::unique_ptr<int16_t[]>> blocks_;
  size_t first_ = 0;  // where the first value lies in the first block
  size_t size_ = 0;
};

}  // namespace cli::sound
