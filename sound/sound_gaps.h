// Gaps in a file's sound: stretches that its packets' timestamps skip.
// They are silence, so that the sound after them stays in step with the
// pictures, and each is told with its times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/camera_sound.h"

namespace cli::sound {

// The warning for a gap in a file's sound, naming the file.
std::string SoundGapWarning(const std::string& path, const TimeStretch& gap);
// The error for a stretch without sound longer than the output, of `output` seconds.
std::string SoundGapRefusal(const std::string& path, const TimeStretch& gap, double output);

// Where the samples of a reader that lets them follow one another (FFMS2's)
// go once the skips that the libav reader finds (sound/camera_sound.h) are
// put in as silence: sample s of the sound with its gaps is the reader's
// sample s less the samples skipped before it, so that both readers place
// every sample alike.
class GapFill {
 public:
  GapFill() = default;
  // The skips in order, in samples from sample 0; those before it only move what follows.
  explicit GapFill(const std::vector<SoundSkip>& skips);

  bool empty() const { return gaps_.empty(); }
  // The samples that the skips move the reader's last sample on by.
  int64_t added() const { return gaps_.empty() ? 0 : gaps_.back().before + gaps_.back().shift; }

  // For the samples [start, start + count) of the sound with its gaps,
  // calls `read(offset, from, samples)` for each run that comes from the
  // reader: `samples` of the reader's from `from`, to go `offset` samples
  // into the read. The rest is silence, left to the caller.
  void Map(int64_t start, int64_t count,
           const std::function<void(int64_t offset, int64_t from, int64_t samples)>& read) const;

 private:
  struct Gap {
    int64_t at = 0;      // where the silence starts, in the sound with its gaps (from 0)
    int64_t length = 0;  // samples of silence from there (0 for a skip before sample 0)
    int64_t shift = 0;   // samples the skip moves what follows on by
    int64_t before = 0;  // what the gaps before it moved it on by
  };
  std::vector<Gap> gaps_;
};

}  // namespace cli::sound
