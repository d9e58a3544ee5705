#include "frameserver/audio_dub_clip.h"

namespace frameserver {

AudioDubClip::AudioDubClip(PClip video, PClip audio) : video_(video), audio_(audio), vi_(video->GetVideoInfo()) {
  const VideoInfo& sound = audio_->GetVideoInfo();
  vi_.audio_samples_per_second = sound.audio_samples_per_second;
  vi_.sample_type = sound.sample_type;
  vi_.nchannels = sound.nchannels;
  vi_.num_audio_samples = sound.num_audio_samples;
}

}  // namespace frameserver
