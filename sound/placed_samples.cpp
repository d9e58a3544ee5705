/*
 * Keeps a moving window of decoded sound, from buffered_start_ to BufferedEnd(), with the samples
 * packed in buffer_ and the silences listed beside them. Place adds at the window's end; Read
 * drops its front and calls decode_more, which is expected to call Place, until the read is
 * covered. Positions count samples per channel, while buffer sizes count interleaved values, and
 * each silence's count of the values before it links the two.
 */
#include "sound/placed_samples.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cli::sound {

// The keep limit, the outgrown mark and the peak survive, so decoding over does not bring back
// keeping that was given up.
void PlacedSamples::Reset(int channels, int sample_rate) {
  channels_ = std::max(channels, 1);
  sample_rate_ = sample_rate;
  buffer_.Clear();
  silences_.clear();
  buffered_start_ = 0;
  next_position_ = 0;
}

int64_t PlacedSamples::BufferedEnd() const {
  const size_t channels = static_cast<size_t>(channels_);
  if (silences_.empty()) return buffered_start_ + static_cast<int64_t>(buffer_.size() / channels);
  const Silence& last = silences_.back();
  return last.at + last.length + static_cast<int64_t>((buffer_.size() - last.values) / channels);
}

size_t PlacedSamples::ValueOf(int64_t position) const {
  const auto after = std::upper_bound(silences_.begin(), silences_.end(), position,
                                      [](int64_t value, const Silence& s) { return value < s.at; });
  if (after == silences_.begin()) return static_cast<size_t>(position - buffered_start_) * channels_;
  const Silence& before = *(after - 1);
  // With a stereo silence at 100 of length 50 and 200 values before it, position 160 is value 200
  // + 10 * 2 = 220.
  return before.values + static_cast<size_t>(position - before.at - before.length) * channels_;
}

std::vector<PlacedSamples::Silence>::iterator PlacedSamples::FirstEndingAfter(int64_t position) {
  return std::partition_point(silences_.begin(), silences_.end(),
                              [position](const Silence& s) { return s.at + s.length <= position; });
}

void PlacedSamples::AppendSilence(int64_t position, int64_t length) {
  if (!silences_.empty() && silences_.back().values == buffer_.size() &&
      silences_.back().at + silences_.back().length == position) {
    silences_.back().length += length;
    return;
  }
  silences_.push_back({position, length, buffer_.size()});
}

void PlacedSamples::AppendSamples(const int16_t* samples, size_t values) {
  buffer_.Append(samples, values);
  peak_values_ = std::max(peak_values_, static_cast<int64_t>(buffer_.size()));
}

void PlacedSamples::DropBefore(int64_t position) {
  if (position <= buffered_start_) return;
  size_t dropped = buffer_.size();
  if (position >= BufferedEnd()) {
    silences_.clear();
  } else {
    const auto kept = FirstEndingAfter(position);
    if (kept != silences_.end() && kept->at <= position) {  // within a silence: the rest of it stays
      dropped = kept->values;
      // Dropping before 120 in a silence from 100 to 150 leaves 30 samples of silence at 120.
      kept->length -= position - kept->at;
      kept->at = position;
    } else {
      dropped = ValueOf(position);
    }
    // The dropped count was taken first because ValueOf reads the silences erased here; those that
    // stay are then counted from the buffer's new front.
    silences_.erase(silences_.begin(), kept);
    for (Silence& silence : silences_) silence.values -= dropped;
  }
  buffer_.DropFront(dropped);
  buffered_start_ = position;
}

bool PlacedSamples::StopKeeping() {
  keep_limit_ = 0;
  outgrown_ = true;
  DropBefore(reading_from_.value_or(next_position_));
  return reading_from_.has_value();
}

void PlacedSamples::StartAt(int64_t position, bool keep) {
  // May be negative: Place then cuts what lies before 0, where the empty window ends. From -100, a
  // block of 400 keeps its last 300.
  next_position_ = position;
  // Silence up to it, from where a read has dropped what came before.
  const int64_t from = std::clamp<int64_t>(BufferedEnd(), 0, std::max<int64_t>(position, 0));
  if (keep && from < position) AppendSilence(from, position - from);
}

void PlacedSamples::Place(int64_t position, const int16_t* samples, int64_t count, bool keep) {
  const int64_t join = static_cast<int64_t>(kSoundJoinSeconds * sample_rate_);
  // At 48000 Hz the join is 240 samples, so a block timed 100 late still follows on. Rounding that
  // adds up beyond that becomes a gap or an overlap.
  if (std::llabs(position - next_position_) <= join) position = next_position_;
  // With the next position at 1000, a block of 500 at 600 loses its first 400; one of 300 is used
  // up and stops at the count check.
  if (position < next_position_) {  // overlaps what came before: the earlier stands
    const int64_t overlap = std::min(count, next_position_ - position);
    if (samples) samples += overlap * channels_;
    count -= overlap;
    position += overlap;
  }
  // The inner call starts exactly at the next position, so it goes no deeper, and it moves
  // next_position_ up to this block.
  if (position > next_position_) Place(next_position_, nullptr, position - next_position_, keep);  // a gap: silence
  if (count <= 0) return;
  // What is kept stops short of its limit.
  if (keep && samples && keep_limit_ > 0 && static_cast<int64_t>(buffer_.size()) + count * channels_ > keep_limit_)
    keep = StopKeeping();
  next_position_ = position + count;
  if (!keep) return;
  // Keep only what has not been read past.
  const int64_t skip = std::clamp<int64_t>(BufferedEnd() - position, 0, count);
  if (skip == count) return;
  if (!samples) return AppendSilence(position + skip, count - skip);
  AppendSamples(samples + skip * channels_, static_cast<size_t>((count - skip) * channels_));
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
  if (keep_limit_ == 0) DropBefore(start);
  // StopKeeping needs this when the limit is passed during decoding, so that it drops only what
  // lies before this read.
  reading_from_ = start;
  struct ReadEnds {
    std::optional<int64_t>& reading_from;
    ~ReadEnds() { reading_from.reset(); }
  } read_ends{reading_from_};
  while (BufferedEnd() < start + count && decode_more()) {
  }
  // The samples held, around the silences, which the zeros above already are.
  const int64_t last = std::min(start + count, BufferedEnd());
  for (int64_t at = std::max(start, buffered_start_); at < last;) {
    const auto silence = FirstEndingAfter(at);
    if (silence != silences_.end() && silence->at <= at) {
      at = silence->at + silence->length;
      continue;
    }
    // A run of samples ends at the next silence, because positions and buffer values stop
    // advancing together there.
    const int64_t until = silence == silences_.end() ? last : std::min(last, silence->at);
    buffer_.CopyOut(ValueOf(at), static_cast<size_t>(until - at) * channels,
                    out + static_cast<size_t>(at - start) * channels);
    at = until;
  }
}

}  // namespace cli::sound
