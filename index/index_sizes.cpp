/*
 * Inflates an index once from front to back and tells whether the stream is as long as its own
 * counts claim. IndexSizesHold, SkipText and TrackHolds all draw on one InflatedIndex, whose
 * position moves on with each Take, so they must run in the order of the layout. Skipped data
 * passes through the same fixed chunk, so a huge count costs no memory.
 */
#include "index/index_sizes.h"

#include <ffms.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace cli::index {
namespace {

constexpr size_t kHeaderSize = 62;
constexpr size_t kTrackCountAt = 10;
constexpr size_t kTrackHeaderSize = 40;
constexpr size_t kFrameCountAt = 32;
constexpr uint64_t kFrameSize = 26;
constexpr uint64_t kVideoFrameSize = kFrameSize + 12;
constexpr uint64_t kAudioFrameSize = kFrameSize + 4;

uint64_t Little(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

// The index's bytes as they inflate, read or skipped in turn; none of them
// kept beyond a chunk.
class InflatedIndex {
 public:
  InflatedIndex(const uint8_t* data, size_t size) {
    stream_.next_in = const_cast<uint8_t*>(data);  // zlib does not write to its input
    stream_.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    // A size beyond zlib's input counter is refused, not cut short: ok_ stays false and the first
    // Take fails.
    initialized_ = size <= UINT_MAX && inflateInit(&stream_) == Z_OK;
    ok_ = initialized_;
  }
  // A copy would end the same zlib state twice.
  InflatedIndex(const InflatedIndex&) = delete;
  InflatedIndex& operator=(const InflatedIndex&) = delete;
  ~InflatedIndex() {
    if (initialized_) inflateEnd(&stream_);
  }

  // The next `size` bytes into `out` (nullptr: skipped); false where the
  // index ends before them.
  bool Take(uint64_t size, uint8_t* out) {
    // From an empty chunk, and where each refill is full, 40000 bytes are taken as 16384, 16384
    // and 7232.
    while (size > 0) {
      if (begin_ == end_ && !Inflate()) return false;
      const size_t now = static_cast<size_t>(std::min<uint64_t>(size, end_ - begin_));
      if (out) std::copy(chunk_ + begin_, chunk_ + begin_ + now, out), out += now;
      begin_ += now;
      size -= now;
    }
    return true;
  }

 private:
  bool Inflate() {
    begin_ = end_ = 0;
    // One inflate call may use input without giving output, so it repeats until bytes come, the
    // stream ends or an error is met. Input that runs out early counts as an error.
    while (end_ == 0 && ok_ && !ended_) {
      stream_.next_out = chunk_;
      stream_.avail_out = sizeof chunk_;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      ended_ = result == Z_STREAM_END;
      ok_ = result == Z_OK || ended_;
      // Bytes given by a call that also failed are still handed on; the next refill then reports
      // the end.
      end_ = sizeof chunk_ - stream_.avail_out;
    }
    return end_ > 0;
  }

  z_stream stream_{};
  bool initialized_ = false;
  bool ok_ = false;  // no error met
  bool ended_ = false;
  uint8_t chunk_[16384];
  size_t begin_ = 0, end_ = 0;
};

// A text of the index: its 4 bytes of length, then the text.
bool SkipText(InflatedIndex& index) {
  uint8_t length[4];
  return index.Take(sizeof length, length) && index.Take(Little(length, 4), nullptr);
}

bool TrackHolds(InflatedIndex& index) {
  uint8_t header[kTrackHeaderSize];
  if (!index.Take(sizeof header, header)) return false;
  const uint64_t frames = Little(header + kFrameCountAt, 8);
  const uint64_t frame_size = header[0] == FFMS_TYPE_VIDEO   ? kVideoFrameSize
                              : header[0] == FFMS_TYPE_AUDIO ? kAudioFrameSize
                                                             : kFrameSize;
  // The division guards the product: 2^63 video frames times 38 would wrap to 0 and seem to fit.
  return frames <= UINT64_MAX / frame_size && index.Take(frames * frame_size, nullptr);
}

}  // namespace

bool IndexSizesHold(const uint8_t* data, size_t size) {
  InflatedIndex index(data, size);
  uint8_t header[kHeaderSize], options[4];
  if (!index.Take(sizeof header, header) || !index.Take(sizeof options, options)) return false;
  // Each option takes at least 8 bytes, so a false count stops when the stream does.
  for (uint64_t n = Little(options, 4); n > 0; --n)
    if (!SkipText(index) || !SkipText(index)) return false;
  for (uint64_t n = Little(header + kTrackCountAt, 4); n > 0; --n)
    if (!TrackHolds(index)) return false;
  return true;
}

}  // namespace cli::index
