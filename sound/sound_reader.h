// A file's sound decoded with libav (in chunks side by side, see
// sound/sound_chunks.h) and read in order: the control's, which the filter's
// scan reads, and a camera's where FFMS2 cannot give it (see
// sound/camera_sound.h). One rule places the samples. In a file with
// pictures sample 0 is at the first picture's time, in a file of sound
// alone at the first sound, as FFMS2 places them; the frames follow one
// another from there (rounded timestamps, or a file joined from several
// whose times start over, keep the sound whole), except that a frame that
// starts more than kSoundJoinSeconds later than the sound before it ends
// goes at its time: the stretch its timestamps skip is silence, told once
// (and refused where longer than the output: see longest_gap).
// A packet that fails to decode is skipped: its time is silence where the
// frame after it starts later, and each such stretch is told once, as it
// is found, with the packets the demuxer dropped around it (too garbled to
// be read: the timestamps skip them).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/placed_samples.h"

#include "sound/sound_chunks.h"
#include "sound/sound_times.h"

namespace cli::sound {

// The most 16-bit samples a SoundReader keeps (32 MiB: the first 5.8 minutes
// of 48 kHz mono, the first minute of 192 kHz mono), so that what a run holds
// does not grow with the recording's length. A pass that reads the start
// again (the start checked by the sound, then the scan) reads it from memory
// and decodes on from there; a pass after one that went past the limit
// decodes the sound again.
inline constexpr int64_t kKeptSoundValues = int64_t{1} << 24;

struct SoundReaderOptions {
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
  // Told each stretch that the timestamps skip, damaged or not, in samples
  // from sample 0: from where the sound before it ends to where the next
  // starts, each time it is decoded. For placing another decoder's
  // samples, which follow one another, by the same rule. May be empty.
  std::function<void(int64_t from, int64_t to)> on_skip;
  // The first picture is given by SetFirstPicture, before the length is
  // asked for or the sound read: a length that has to be counted is counted
  // then, once, placed as the reads place it.
  bool first_picture_later = false;
  // Keep the sound once decoded (up to kept_values samples), so that
  // every pass after the first reads it from memory instead of decoding it
  // again: for the control, which a run may scan more than once. Its silent
  // stretches take nothing.
  bool keep_decoded = false;
  // Interleaved. A longer sound is kept up to here, read from memory by a
  // pass that reads it again from the start before the first went past, and
  // decoded again by every pass after that.
  int64_t kept_values = kKeptSoundValues;
  // Where above 0, the limit is this many seconds of the sound as handed
  // out (at its rate, in its channels) in place of kept_values: the start
  // that a short pass reads, kept for the one pass that reads it all.
  double kept_seconds = 0;
  // A stretch without sound longer than this, in seconds (the output's
  // length), is refused: std::runtime_error naming the file and its times.
  // 0: any length.
  double longest_gap = 0;
  // The longest gap is given by RefuseGapsLongerThan, before the first
  // read: the gaps found until then are told then.
  bool longest_gap_later = false;
};

class SoundReader {
 public:
  // Throws std::runtime_error naming the file.
  SoundReader(const std::string& path, const SoundReaderOptions& options);
  ~SoundReader();

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  int64_t samples() const { return samples_; }
  // How the channels were taken for mono (SoundChunkOptions::channels),
  // once the first read has chosen them; unset before, and for one channel.
  std::optional<ChannelChoice> channel_choice() const { return *channel_choice_; }
  // Where the file's first picture is, when it was not known on opening:
  // before the first read. A length counted on opening moves with it; one
  // left for it (SoundReaderOptions::first_picture_later) is counted now.
  void SetFirstPicture(std::optional<StreamTime> first_picture);

  // Interleaved 16-bit samples from `start`; silence outside the sound.
  // Reads forward, and starts over when asked for earlier samples (from
  // memory where the sound is kept whole).
  void Read(int16_t* out, int64_t start, int64_t count);
  // Tells nothing more: for a reader whose warnings were taken on opening.
  void StopTelling();
  // Refuses a stretch without sound longer than `seconds` (0: none), found
  // already or later, and tells the gaps found so far.
  void RefuseGapsLongerThan(double seconds);
  // The most bytes the samples kept have taken: what keeping the sound costs.
  int64_t kept_peak_bytes() const { return samples_placed_.peak_bytes(); }

 private:
  // Whether the frames decoded now are kept: not while the length is only
  // counted, unless the sound is kept once decoded.
  bool KeepSamples() const { return !counting_ || (samples_placed_.keeps_all() && !quiet()); }
  void Restart();
  // Decodes the whole sound for its exact length (and keeps it where it is kept).
  void Count();
  // Decodes and places the next frame; false at the end.
  bool DecodeMore();
  void NoteDamage(const std::vector<SoundDamage>& damage, bool final);
  // Merges a damaged stretch, in seconds from sample 0, into the one being
  // merged, or tells that one and starts another.
  void NoteDamagedStretch(const TimeStretch& stretch);
  // A packet's damage in seconds from sample 0.
  TimeStretch StretchOf(const SoundDamage& damage) const;
  // Counting only because the container states no length, before the
  // first picture is known: the reads that follow tell the damage and gaps.
  // With the first picture known the count places the sound as the reads
  // do: it tells, and the sound it decodes may be kept.
  bool quiet() const { return counting_ && !options_.count && !options_.first_picture; }
  // Tells the gap from sample `from` to `to`, once.
  void NoteGap(int64_t from, int64_t to);
  // A stretch without sound, in seconds from sample 0: refused where longer than the longest gap.
  void CheckSilence(const TimeStretch& silent);
  void NoteReadFailure(int error);

  std::string path_;
  SoundReaderOptions options_;
  std::shared_ptr<std::optional<ChannelChoice>> channel_choice_;
  int sample_rate_ = 0;
  int channels_ = 0;
  int64_t samples_ = 0;
  bool counting_ = false;
  bool count_pending_ = false;  // counted once the first picture is known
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
  std::optional<TimeStretch> longest_silence_;  // found so far, the silence before the first sound too
  std::vector<TimeStretch> held_gaps_;          // found before the longest gap was given
  PlacedSamples samples_placed_;  // decoded and not yet read, or all of it where kept
  bool ended_ = false;
  bool whole_kept_ = false;  // the whole sound is in samples_placed_: nothing is decoded again
  SoundFrame frame_;
  std::vector<SoundDamage> damage_;
};

}  // namespace cli::sound
