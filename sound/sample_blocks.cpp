/*
 * Stores values at running positions counted from the start of the first block: position /
 * kBlockValues picks the block, the remainder the place in it.
 */
#include "sound/sample_blocks.h"

#include <algorithm>
#include <cstring>

namespace cli::sound {

void SampleBlocks::Append(const int16_t* values, size_t count) {
  while (count > 0) {
    const size_t end = first_ + size_;
    // Also true when nothing is held (0 == 0), so back() below has room: with first_ 32760 and
    // size_ 8, end is 32768 and a second block starts.
    if (end == blocks_.size() * kBlockValues) blocks_.push_back(std::make_unique<int16_t[]>(kBlockValues));
    const size_t at = end % kBlockValues, n = std::min(count, kBlockValues - at);
    std::memcpy(blocks_.back().get() + at, values, n * sizeof(int16_t));
    values += n;
    count -= n;
    size_ += n;
  }
}

void SampleBlocks::DropFront(size_t count) {
  count = std::min(count, size_);
  first_ += count;
  size_ -= count;
  // With first_ at 40000, one block goes and first_ becomes 7232.
  for (; first_ >= kBlockValues; first_ -= kBlockValues) blocks_.pop_front();
  if (size_ == 0) Clear();
}

void SampleBlocks::Clear() {
  blocks_.clear();
  first_ = 0;
  size_ = 0;
}

// The caller keeps from + count within size(); nothing here checks it.
void SampleBlocks::CopyOut(size_t from, size_t count, int16_t* out) const {
  size_t at = first_ + from;
  while (count > 0) {
    const size_t in_block = at % kBlockValues, n = std::min(count, kBlockValues - in_block);
    std::memcpy(out, blocks_[at / kBlockValues].get() + in_block, n * sizeof(int16_t));
    out += n;
    at += n;
    count -= n;
  }
}

}  // namespace cli::sound
