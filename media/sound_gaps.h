// Gaps in a file's sound: stretches that its packets' timestamps skip.
// They are silence, so that the sound after them stays in step with the
// pictures, and each is told with its times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/streamed_audio.h"

namespace cli {

// The gaps of a sound stream: where one of its packets starts more than
// kSoundJoinSeconds after the packets before it end, from their end to its
// start, in seconds after `zero_seconds` of the file's time. Reads the
// packets without decoding them. Throws std::runtime_error naming the file
// where it cannot be opened; warns where it cannot be read to its end.
std::vector<TimeStretch> SoundGapsOf(const std::string& path, int stream, double zero_seconds);

// The warning for a gap in a file's sound, naming the file.
std::string SoundGapWarning(const std::string& path, const TimeStretch& gap);

// Where the samples of a reader that lets them follow one another (FFMS2's)
// go once the gaps are put in as silence: sample s of the sound with its
// gaps is the reader's sample s less the gaps before it.
class GapFill {
 public:
  GapFill() = default;
  // The gaps in seconds from sample 0, in order; those before it are left out.
  GapFill(const std::vector<TimeStretch>& gaps, int sample_rate);

  bool empty() const { return gaps_.empty(); }
  // The samples of silence put in.
  int64_t added() const { return gaps_.empty() ? 0 : gaps_.back().before + gaps_.back().length; }

  // For the samples [start, start + count) of the sound with its gaps,
  // calls `read(offset, from, samples)` for each run that comes from the
  // reader: `samples` of the reader's from `from`, to go `offset` samples
  // into the read. The rest is silence, left to the caller.
  void Map(int64_t start, int64_t count,
           const std::function<void(int64_t offset, int64_t from, int64_t samples)>& read) const;

 private:
  struct Gap {
    int64_t at = 0;      // where the silence starts, in the sound with its gaps
    int64_t length = 0;  // samples of silence
    int64_t before = 0;  // samples of silence in the gaps before it
  };
  std::vector<Gap> gaps_;
};

}  // namespace cli
