// The control's sound, decoded once with libav (in chunks side by side, see
// media/sound_chunks.h) and read in order by the filter's scan. Samples are
// placed as FFMS2 places them: in a file with pictures sample 0 is at the
// first picture's time, in a file of sound alone at the first sound, and
// the frames follow one another from there. A packet that fails to decode is
// skipped: the frame after it is placed by its timestamp, so the skipped
// time is silence and what follows stays in sync; each such stretch is told
// once, as it is found, with the packets the demuxer dropped around it (too
// garbled to be read: the timestamps skip them). So is a stretch that the
// timestamps skip without damage, silent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/placed_samples.h"

#include "media/sound_chunks.h"
#include "media/streamed_audio.h"

namespace cli {

// A time in a stream's ticks of num / den seconds.
struct StreamTime {
  int64_t ticks = 0;
  int64_t num = 1, den = 1;
};

struct ControlSoundOptions {
  SoundChunkOptions chunks;
  std::optional<StreamTime> first_picture;  // unset for a file of sound alone
  // Decode the whole sound once first, for its exact length and all its
  // damage before anything is read. Without it the length is the one the
  // container states, or counted all the same where it states none.
  bool count = false;
  // Told each damaged stretch, in seconds from sample 0; may be empty.
  std::function<void(const TimeStretch&)> on_damage;
  // Told each stretch that the timestamps skip (silent), in seconds from
  // sample 0, once; may be empty.
  std::function<void(const TimeStretch&)> on_gap;
  // Told, once, where the file could not be read on before its end (in
  // seconds from sample 0, with libav's error): the rest is silence. May be
  // empty.
  std::function<void(double seconds, int error)> on_read_failure;
};

class ControlSound {
 public:
  // Throws std::runtime_error naming the file.
  ControlSound(const std::string& path, const ControlSoundOptions& options);
  ~ControlSound();

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  int64_t samples() const { return samples_; }
  // Where the file's first picture is, when it was not known on opening:
  // before the first read. A length counted on opening moves with it.
  void SetFirstPicture(std::optional<StreamTime> first_picture);

  // Interleaved 16-bit samples from `start`; silence outside the sound.
  // Reads forward, and starts over when asked for earlier samples.
  void Read(int16_t* out, int64_t start, int64_t count);

 private:
  void Restart();
  // Decodes and places the next frame; false at the end.
  bool DecodeMore();
  void NoteDamage(const std::vector<SoundDamage>& damage, bool final);
  // Merges a damaged stretch, in seconds from sample 0, into the one being
  // merged, or tells that one and starts another.
  void NoteDamagedStretch(const TimeStretch& stretch);
  // A packet's damage in seconds from sample 0.
  TimeStretch StretchOf(const SoundDamage& damage) const;
  // Counting only because the container states no length: the reads that
  // follow tell the damage and gaps, once the first picture is known.
  bool quiet() const { return counting_ && !options_.count; }
  // Tells the gap from sample `from` to `to`, once.
  void NoteGap(int64_t from, int64_t to);
  void NoteReadFailure(int error);

  std::string path_;
  ControlSoundOptions options_;
  int sample_rate_ = 0;
  int channels_ = 0;
  int64_t samples_ = 0;
  bool counting_ = false;
  // Where the first sound went when the length was counted; unset if it was not.
  std::optional<int64_t> counted_from_;
  int64_t first_packet_pts_ = SoundFrame::kNoTime;  // the first sound's packet, in the stream's ticks
  int64_t chunks_num_ = 1, chunks_den_ = 1;
  std::unique_ptr<SoundChunks> chunks_;
  // Where the first frame went: later ones are placed by their time from it.
  bool placed_any_ = false;
  int64_t first_pts_ = 0;
  int64_t first_position_ = 0;
  double zero_seconds_ = 0;  // the file's time of sample 0
  // Damage not yet told: the stretch being merged, and how far has been told.
  std::optional<TimeStretch> open_damage_;
  double told_until_ = -1e300;
  double gaps_told_until_ = -1e300;  // the start of the last gap told
  bool read_failure_told_ = false;
  PlacedSamples samples_placed_;  // decoded and not yet read
  bool ended_ = false;
  SoundFrame frame_;
  std::vector<SoundDamage> damage_;
};

}  // namespace cli
