#include "sound/placed_samples.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cli::sound {

void PlacedSamples::Reset(int channels, int sample_rate) {
  channels_ = std::max(channels, 1);
  sample_rate_ = sample_rate;
  buffer_.clear();
  head_ = 0;
  buffered_start_ = 0;
  next_position_ = 0;
}

void PlacedSamples::Reserve(int64_t values) {
  if (keep_limit_ > 0 && values > 0) buffer_.reserve(static_cast<size_t>(std::min(values, keep_limit_)));
}

int64_t PlacedSamples::BufferedEnd() const {
  return buffered_start_ + static_cast<int64_t>((buffer_.size() - head_) / static_cast<size_t>(channels_));
}

void PlacedSamples::StartAt(int64_t position, bool keep) {
  if (position > 0 && keep) buffer_.insert(buffer_.end(), static_cast<size_t>(position) * channels_, 0);
  next_position_ = position;
}

void PlacedSamples::Place(int64_t position, const int16_t* samples, int64_t count, bool keep) {
  const int64_t join = static_cast<int64_t>(kSoundJoinSeconds * sample_rate_);
  if (std::llabs(position - next_position_) <= join) position = next_position_;
  if (position < next_position_) {  // overlaps what came before: the earlier stands
    const int64_t overlap = std::min(count, next_position_ - position);
    if (samples) samples += overlap * channels_;
    count -= overlap;
    position += overlap;
  }
  if (position > next_position_) Place(next_position_, nullptr, position - next_position_, keep);  // a gap: silence
  if (count <= 0) return;
  next_position_ = position + count;
  if (!keep) return;
  // Keep only what has not been read past.
  const int64_t skip = std::clamp<int64_t>(BufferedEnd() - position, 0, count);
  const size_t first = static_cast<size_t>(skip * channels_), last = static_cast<size_t>(count * channels_);
  if (samples)
    buffer_.insert(buffer_.end(), samples + first, samples + last);
  else
    buffer_.insert(buffer_.end(), last - first, 0);
  if (keep_limit_ > 0 && static_cast<int64_t>(buffer_.size()) > keep_limit_) keep_limit_ = 0;
}

void PlacedSamples::Read(int16_t* out, int64_t start, int64_t count, const std::function<void()>& restart,
                         const std::function<bool()>& decode_more) {
  const size_t channels = static_cast<size_t>(channels_);
  std::memset(out, 0, static_cast<size_t>(count) * channels * sizeof(int16_t));
  if (start < 0) {  // before the sound: silence
    const int64_t before = std::min(-start, count);
    out += static_cast<size_t>(before) * channels;
    start += before;
    count -= before;
    if (count == 0) return;
  }
  if (start < buffered_start_) restart();
  // Drop what lies before the read, unless it is kept.
  const int64_t available = static_cast<int64_t>((buffer_.size() - head_) / channels);
  if (keep_limit_ == 0) {
    const int64_t dropped = std::clamp<int64_t>(start - buffered_start_, 0, available);
    head_ += static_cast<size_t>(dropped) * channels;
    buffered_start_ = dropped < available ? buffered_start_ + dropped : std::max(start, buffered_start_ + dropped);
    if (head_ > (1u << 16) && head_ * 2 > buffer_.size()) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }
  while (BufferedEnd() < start + count && decode_more()) {
  }
  const int64_t first = std::max(start, buffered_start_), last = std::min(start + count, BufferedEnd());
  if (first >= last) return;
  std::memcpy(out + static_cast<size_t>(first - start) * channels,
              buffer_.data() + head_ + static_cast<size_t>(first - buffered_start_) * channels,
              static_cast<size_t>(last - first) * channels * sizeof(int16_t));
}

}  // namespace cli::sound
