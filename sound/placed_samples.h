// Decoded sound placed at its sample positions and read in order: what a
// decoder hands over lands where its time says, an overlap keeps the
// samples that came first, a gap is silence, and only what has not been
// read past is kept (or, asked to, everything up to a limit). Silence takes
// no room, however long: a gap of hours in the timestamps costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sound/sample_blocks.h"

namespace cli::sound {

// Timestamps of Matroska and MP4 are rounded: sound that lies this close to
// where the previous sound ended follows it without a gap.
inline constexpr double kSoundJoinSeconds = 0.005;

class PlacedSamples {
 public:
  // Empties the queue: the next sample placed goes to position 0.
  void Reset(int channels, int sample_rate);
  // Keeps what has been read, up to `max_values` interleaved samples, so
  // that reading it again decodes nothing; past that, what has been read
  // past is dropped again, for good: a sound that outgrew the limit is not
  // kept again after a Reset.
  void KeepRead(int64_t max_values) { keep_limit_ = outgrown_ ? 0 : max_values; }
  // Whether everything placed since the last Reset is still kept.
  bool keeps_all() const { return keep_limit_ > 0; }
  // The most bytes the samples held have taken: what the kept sound costs
  // (held in blocks, it takes no room beyond them while it grows).
  int64_t peak_bytes() const { return peak_values_ * static_cast<int64_t>(sizeof(int16_t)); }

  // Where the next sample goes.
  int64_t next_position() const { return next_position_; }
  // The first sound goes exactly at `position`, not joined to 0: silence
  // before it, or its start before sample 0 is cut off. `keep` false only
  // moves the position on (a pass that counts the length).
  void StartAt(int64_t position, bool keep);
  // `count` interleaved samples (nullptr: silence) at `position`; a
  // position within a few milliseconds of the next one joins it.
  void Place(int64_t position, const int16_t* samples, int64_t count, bool keep);

  // Fills `out` with the samples from `start` on; silence before 0 and past
  // the sound's end. `restart` is called for a read before what is kept
  // (it must Reset and start decoding over), `decode_more` until the read
  // is covered or it returns false.
  void Read(int16_t* out, int64_t start, int64_t count, const std::function<void()>& restart,
            const std::function<bool()>& decode_more);

 private:
  // A silent stretch of what is held: it takes no room in buffer_.
  struct Silence {
    int64_t at = 0;      // its first position
    int64_t length = 0;  // in samples
    size_t values = 0;   // the values of buffer_ before it
  };

  int64_t BufferedEnd() const;
  // Where the sample at `position`, held and not silent, is in buffer_.
  size_t ValueOf(int64_t position) const;
  // The first silence that ends after `position`.
  std::vector<Silence>::iterator FirstEndingAfter(int64_t position);
  // Silence from `position`, the end of what is held, for `length` samples.
  void AppendSilence(int64_t position, int64_t length);
  void AppendSamples(const int16_t* samples, size_t values);
  // Forgets what lies before `position`.
  void DropBefore(int64_t position);
  // Gives up keeping everything: what lies before the read under way goes
  // (all of it outside a read). Whether what is placed now is held still.
  bool StopKeeping();

  int channels_ = 1;
  int sample_rate_ = 0;
  // The samples from buffered_start_, less the silences.
  SampleBlocks buffer_;
  std::vector<Silence> silences_;  // in order, within what is held
  int64_t buffered_start_ = 0;
  int64_t next_position_ = 0;
  int64_t keep_limit_ = 0;               // 0: what has been read past is dropped
  bool outgrown_ = false;                // the kept sound passed its limit once
  std::optional<int64_t> reading_from_;  // the start of the read under way
  int64_t peak_values_ = 0;
};

}  // namespace cli::sound
