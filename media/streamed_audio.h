// Sound read straight through with libav, for files whose sound FFMS2
// cannot index because some packets fail to decode. Those packets are
// skipped, and since every decoded frame is placed by its timestamp, their
// time is silence, as is a stretch that the timestamps skip: what follows
// stays in sync with the pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock_time.h"  // the sound warnings give their times with ClockTime
#include "media/placed_samples.h"

namespace cli {

// A stretch of a file's own time, in seconds.
struct TimeStretch {
  double start = 0;
  double end = 0;
};

class StreamedAudio {
 public:
  // Decodes the stream once, to find its length and its damaged stretches.
  // Sample 0 is at `zero_seconds` of the file's time (its first picture),
  // or at the first sound when it is not given. Throws std::runtime_error
  // naming the file.
  StreamedAudio(const std::string& path, int stream, std::optional<double> zero_seconds, bool mix_to_mono);
  ~StreamedAudio();

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  int64_t samples() const { return samples_; }
  // Where packets failed to decode, merged where they touch, in order.
  const std::vector<TimeStretch>& damaged() const { return damaged_; }
  // Where the frames' timestamps skip a stretch (silent), in order.
  const std::vector<TimeStretch>& gaps() const { return gaps_; }
  // Where the file could not be read on before its end, in seconds from
  // sample 0 (the rest is silent), and libav's error; unset where it was read through.
  std::optional<double> read_failure() const { return read_failure_; }
  int read_failure_error() const { return read_failure_error_; }

  // Interleaved 16-bit samples from `start`; silence outside the sound.
  // Reads forward and starts over when asked for earlier samples, which
  // suits a scan or a render, both of which read in order.
  void Read(int16_t* out, int64_t start, int64_t count);

 private:
  struct Handles;
  void Restart();
  // Decodes the next packet; false at the end of the stream.
  bool DecodeMore();
  void NoteDamage(double start, double end);
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string path_;
  int stream_ = -1;
  std::optional<double> zero_seconds_;  // unset until the first sound, if not given
  bool mix_to_mono_ = false;
  int sample_rate_ = 0;
  int channels_ = 0;           // of the samples handed out
  int64_t samples_ = 0;        // the whole sound's length, once scanned
  std::vector<TimeStretch> damaged_;
  std::vector<TimeStretch> gaps_;
  std::optional<double> read_failure_;
  int read_failure_error_ = 0;
  std::unique_ptr<Handles> handles_;
  bool scanning_ = false;      // the first pass: note damage, keep no samples
  PlacedSamples samples_placed_;  // decoded and not yet read
  bool ended_ = false;
};

// The warning for a damaged stretch of a file's sound, naming the file.
std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch);

}  // namespace cli
