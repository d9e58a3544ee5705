/*
 * Copies the sound's audio fields over the video clip's description, so that vi matches the
 * samples GetAudio takes from audio_.
 */
#include "frameserver/audio_dub_clip.h"

namespace frameserver {

AudioDubClip::AudioDubClip(PClip video, PClip audio) : GenericVideoFilter(video), audio_(audio) {
  const VideoInfo& sound = audio_->GetVideoInfo();
  vi.audio_samples_per_second = sound.audio_samples_per_second;
  vi.sample_type = sound.sample_type;
  vi.nchannels = sound.nchannels;
  vi.num_audio_samples = sound.num_audio_samples;
}

}  // namespace frameserver
