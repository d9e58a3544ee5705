#include "sound/sound_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/interrupt.h"
#include "probe/picture_clock.h"
#include "sound/sound_gaps.h"

namespace cli::sound {
namespace {

using Wide = __int128;

// A stretch of ticks in samples at `rate`, to the nearest.
int64_t SamplesRounded(int64_t ticks, int64_t num, int64_t den, int rate) {
  const Wide scaled = static_cast<Wide>(ticks) * num * rate * 2;
  const Wide whole = static_cast<Wide>(den) * 2;
  return static_cast<int64_t>(scaled >= 0 ? (scaled + den) / whole : -((-scaled + den) / whole));
}

}  // namespace

SoundReader::SoundReader(const std::string& path, const SoundReaderOptions& options)
    : path_(path), options_(options), channel_choice_(std::make_shared<std::optional<ChannelChoice>>()) {
  // Each pass chooses the channels alike: the first tells.
  options_.chunks.on_channels = [chosen = channel_choice_, tell = options.chunks.on_channels](const ChannelChoice& c) {
    const bool first = !chosen->has_value();
    *chosen = c;
    if (first && tell) tell(c);
  };
  Restart();
  sample_rate_ = chunks_->sample_rate();
  channels_ = chunks_->channels();
  samples_ = chunks_->stated_samples();
  // A container that states no length: the sound is counted.
  if (options_.count || samples_ <= 0) {
    if (options_.first_picture_later && !options_.first_picture)
      count_pending_ = true;
    else
      Count();
  }
}

void SoundReader::Count() {
  count_pending_ = false;
  counting_ = true;
  while (DecodeMore()) {
  }
  counting_ = false;
  samples_ = std::max<int64_t>(samples_placed_.next_position(), 0);
  counted_from_ = first_position_;
  chunks_.reset();  // read again from the start when asked, unless it is kept
}

void SoundReader::StopTelling() {
  options_.on_damage = nullptr;
  options_.on_gap = nullptr;
  options_.on_read_failure = nullptr;
  options_.on_skip = nullptr;
}

void SoundReader::RefuseGapsLongerThan(double seconds) {
  options_.longest_gap = seconds;
  options_.longest_gap_later = false;
  if (longest_silence_) CheckSilence(*longest_silence_);
  for (const TimeStretch& gap : held_gaps_)
    if (options_.on_gap) options_.on_gap(gap);
  held_gaps_.clear();
}

void SoundReader::SetFirstPicture(std::optional<StreamTime> first_picture) {
  options_.first_picture = first_picture;
  if (count_pending_) return Count();
  if (!counted_from_ || !first_picture || first_packet_pts_ == SoundFrame::kNoTime) return;
  // Counted from where the first sound went without it: the end moves as the start does.
  const int64_t position =
      probe::SamplesTruncated(first_packet_pts_, chunks_num_, chunks_den_, sample_rate_) -
      probe::SamplesTruncated(first_picture->ticks, first_picture->num, first_picture->den, sample_rate_);
  samples_ = std::max<int64_t>(samples_ + position - *counted_from_, 0);
  // The sound kept was placed from elsewhere: it is decoded again.
  if (whole_kept_ && position != *counted_from_) {
    whole_kept_ = false;
    chunks_.reset();
  }
  counted_from_ = position;
}

SoundReader::~SoundReader() = default;

void SoundReader::Restart() {
  chunks_ = std::make_unique<SoundChunks>(path_, options_.chunks);
  placed_any_ = false;
  samples_placed_.Reset(chunks_->channels(), chunks_->sample_rate());
  if (options_.keep_decoded)
    samples_placed_.KeepRead(options_.kept_seconds > 0
                                 ? static_cast<int64_t>(std::ceil(options_.kept_seconds * chunks_->sample_rate())) *
                                       chunks_->channels()
                                 : options_.kept_values);
  ended_ = false;
  whole_kept_ = false;
}

TimeStretch SoundReader::StretchOf(const SoundDamage& damage) const {
  const double tick = static_cast<double>(chunks_->tick_num()) / static_cast<double>(chunks_->tick_den());
  double start = static_cast<double>(damage.start) * tick, end = static_cast<double>(damage.end) * tick;
  const bool zero_known = placed_any_ || options_.first_picture;
  start -= zero_known ? zero_seconds_ : start;
  end = std::max(end - (zero_known ? zero_seconds_ : end), start);
  return {start, end};
}

void SoundReader::NoteDamage(const std::vector<SoundDamage>& damage, bool final) {
  for (const SoundDamage& d : damage) NoteDamagedStretch(StretchOf(d));
  if (final && open_damage_) {
    if (open_damage_->start > told_until_ && options_.on_damage && !quiet()) options_.on_damage(*open_damage_);
    told_until_ = std::max(told_until_, open_damage_->start);
    open_damage_.reset();
  }
}

void SoundReader::NoteDamagedStretch(const TimeStretch& stretch) {
  if (quiet()) return;
  if (open_damage_ && stretch.start <= open_damage_->end + kSoundJoinSeconds) {
    open_damage_->start = std::min(open_damage_->start, stretch.start);
    open_damage_->end = std::max(open_damage_->end, stretch.end);
    return;
  }
  if (open_damage_ && open_damage_->start > told_until_ && options_.on_damage) options_.on_damage(*open_damage_);
  if (open_damage_) told_until_ = std::max(told_until_, open_damage_->start);
  open_damage_ = stretch;
}

bool SoundReader::DecodeMore() {
  if (ended_) return false;
  if (!chunks_->Next(&frame_, &damage_)) {
    NoteDamage(damage_, true);
    ended_ = true;
    if (const std::optional<int> error = chunks_->read_error()) NoteReadFailure(*error);
    if (samples_placed_.keeps_all() && KeepSamples()) {
      whole_kept_ = true;
      chunks_.reset();  // the file and the decoding threads are done with
    }
    return false;
  }
  const int64_t num = chunks_->tick_num(), den = chunks_->tick_den();
  const int64_t count = static_cast<int64_t>(frame_.samples.size()) / channels_;
  int64_t position = samples_placed_.next_position();
  if (!placed_any_) {
    // Where FFMS2 puts the first sound: its packet's time less the first
    // picture's, each in samples cut towards zero; at 0 without pictures.
    const int64_t packet_pts = frame_.packet_pts != SoundFrame::kNoTime ? frame_.packet_pts : frame_.pts;
    first_packet_pts_ = packet_pts;
    chunks_num_ = num;
    chunks_den_ = den;
    position = 0;
    if (options_.first_picture && packet_pts != SoundFrame::kNoTime) {
      const StreamTime& zero = *options_.first_picture;
      position = probe::SamplesTruncated(packet_pts, num, den, sample_rate_) -
                 probe::SamplesTruncated(zero.ticks, zero.num, zero.den, sample_rate_);
    }
    if (position > 0 && !quiet()) CheckSilence({0, static_cast<double>(position) / sample_rate_});
    first_pts_ = frame_.pts;
    first_position_ = position;
    // Exactly there, not joined to sample 0: silence before it, or its start before sample 0 cut off.
    samples_placed_.StartAt(position, KeepSamples());
    zero_seconds_ = options_.first_picture
                        ? static_cast<double>(options_.first_picture->ticks) * options_.first_picture->num /
                              static_cast<double>(options_.first_picture->den)
                        : (frame_.pts != SoundFrame::kNoTime ? static_cast<double>(frame_.pts) * num / den : 0);
    placed_any_ = true;
  } else if (frame_.pts != SoundFrame::kNoTime && first_pts_ != SoundFrame::kNoTime) {
    // After damage, by the frame's time: the skipped packets' time is
    // silence. Elsewhere the frames follow one another, as FFMS2 reads them,
    // whatever their times say (a file joined from several keeps its sound
    // whole), except where a frame starts later than the sound before it
    // ends: the stretch its timestamps skip is silence, and told.
    const int64_t timed = first_position_ + SamplesRounded(frame_.pts - first_pts_, num, den, sample_rate_);
    const bool skips = timed - position > static_cast<int64_t>(kSoundJoinSeconds * sample_rate_);
    if (!damage_.empty() && skips) {
      // Packets that fail to decode and those the demuxer dropped around
      // them (garbled too badly to be read) are one silent stretch: from
      // where the sound so far ends to where this frame starts.
      TimeStretch silent{static_cast<double>(position) / sample_rate_, static_cast<double>(timed) / sample_rate_};
      for (const SoundDamage& d : damage_) {
        const TimeStretch stretch = StretchOf(d);
        silent.start = std::min(silent.start, stretch.start);
        silent.end = std::max(silent.end, stretch.end);
      }
      damage_.clear();
      NoteDamagedStretch(silent);
      if (options_.on_skip && !quiet()) options_.on_skip(position, timed);
      position = timed;
    } else if (!damage_.empty()) {
      position = timed;
    } else if (skips) {
      NoteGap(position, timed);
      if (options_.on_skip && !quiet()) options_.on_skip(position, timed);
      position = timed;
    }
  }
  NoteDamage(damage_, false);
  samples_placed_.Place(position, frame_.samples.data(), count, KeepSamples());
  return true;
}

void SoundReader::NoteReadFailure(int error) {
  if (quiet() || read_failure_told_) return;
  read_failure_told_ = true;
  // Where the sound read so far ends.
  const double seconds = std::max(static_cast<double>(samples_placed_.next_position()) / sample_rate_, 0.0);
  if (options_.on_read_failure) options_.on_read_failure(seconds, error);
}

void SoundReader::NoteGap(int64_t from, int64_t to) {
  if (quiet()) return;
  const TimeStretch gap{static_cast<double>(from) / sample_rate_, static_cast<double>(to) / sample_rate_};
  // Once, however often the sound is read again.
  if (gap.start <= gaps_told_until_) return;
  gaps_told_until_ = gap.start;
  CheckSilence(gap);
  if (options_.longest_gap_later)
    held_gaps_.push_back(gap);
  else if (options_.on_gap)
    options_.on_gap(gap);
}

void SoundReader::CheckSilence(const TimeStretch& silent) {
  const double length = silent.end - silent.start;
  if (!longest_silence_ || length > longest_silence_->end - longest_silence_->start) longest_silence_ = silent;
  if (options_.longest_gap > 0 && length > options_.longest_gap)
    throw std::runtime_error(SoundGapRefusal(path_, silent, options_.longest_gap));
}

void SoundReader::Read(int16_t* out, int64_t start, int64_t count) {
  if (count_pending_) Count();  // read without the first picture given: placed from the first sound
  if (options_.longest_gap_later) RefuseGapsLongerThan(0);  // read without the longest gap given: none is refused
  if (!chunks_ && !whole_kept_) Restart();
  samples_placed_.Read(out, start, count, [this] { Restart(); }, [this] { return DecodeMore(); });
}

}  // namespace cli::sound
