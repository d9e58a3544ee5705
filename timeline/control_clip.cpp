#include "timeline/control_clip.h"

#include <cstdio>

#include "common/warnings.h"
#include "libav/read_failure.h"
#include "script_environment.h"
#include "sound/sound_gaps.h"
#include "timeline/placement_check.h"

namespace cli::timeline {

ControlClip::ControlClip(const std::string& path, const VideoInfo& pictures, probe::FrameTimes times,
                         std::unique_ptr<sound::SoundReader> sound)
    : pictures::DescribedFile(VideoInfo{}), path_(path), times_(std::move(times)), sound_(std::move(sound)) {
  vi_.width = pictures.width;
  vi_.height = pictures.height;
  vi_.fps_numerator = pictures.fps_numerator;
  vi_.fps_denominator = pictures.fps_denominator;
  vi_.num_frames = pictures.num_frames;
  vi_.pixel_type = pictures.pixel_type;
  vi_.audio_samples_per_second = sound_->sample_rate();
  vi_.sample_type = SAMPLE_INT16;
  vi_.nchannels = sound_->channels();
  vi_.num_audio_samples = sound_->samples();
}

PVideoFrame ControlClip::GetFrame(int n, IScriptEnvironment* env) {
  env->ThrowError("%s: the control's pictures are not read (frame %d)", path_.c_str(), n);
  return PVideoFrame();
}

void ControlClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) {
  sound_->Read(static_cast<int16_t*>(buf), start, count);
}

std::unique_ptr<sound::SoundReader> OpenControlSound(const std::string& path, int audio_track,
                                                     std::optional<sound::StreamTime> first_picture, bool exact_length,
                                                     const sound::ChannelRequest& channels, bool keep_decoded,
                                                     const InputNames& names) {
  sound::SoundReaderOptions options;
  options.chunks.audio_track = audio_track;
  options.chunks.mix_to_mono = true;
  options.chunks.channels = channels;
  options.chunks.on_channels = [names](const sound::ChannelChoice& choice) {
    names.Say(names.control_label + ": " + choice.Describe(names.control_channel));
  };
  options.first_picture = first_picture;
  options.count = exact_length;
  // clip1's own sound, opened while clip1 is indexed: its first picture follows.
  options.first_picture_later = !first_picture && !exact_length;
  // A run may read the control more than once (the start checked by the
  // sound, the threshold's measuring pass, the filter's scan): it is kept as
  // far as its limit, past which a further pass decodes it again. A control
  // read through once keeps only the start that the check reads, so that
  // the pass after it decodes on from there instead of from the start.
  options.keep_decoded = true;
  if (!keep_decoded) options.kept_seconds = kCheckedSeconds + 1;
  // A gap longer than the output is refused once the output's length is
  // known; the gaps are told then, so that a refused one is not warned of.
  options.longest_gap_later = true;
  options.on_damage = [path](const sound::TimeStretch& stretch) {
    common::WarnOnce(sound::DamagedSoundWarning(path, stretch));
  };
  options.on_gap = [path](const sound::TimeStretch& gap) { common::WarnOnce(sound::SoundGapWarning(path, gap)); };
  options.on_read_failure = [path](double seconds, int error) {
    common::WarnOnce(libav::ReadFailureWarning(path, seconds, error));
  };
  return std::make_unique<sound::SoundReader>(path, options);
}

}  // namespace cli::timeline
