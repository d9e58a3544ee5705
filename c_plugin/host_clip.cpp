/*
 * Passes a 2.5 clip's calls on to one of the host's C clips, whose reference is held from
 * construction to destruction. Frame and audio failures leave through ThrowError on the caller's
 * environment.
 */
#include "host_clip.h"

#include "script_environment.h"

namespace varnello::c_entry {

HostClip::HostClip(AVS_Clip* clip) : clip_(clip), vi_(*avs_get_video_info(clip)) {}

HostClip::~HostClip() { avs_release_clip(clip_); }

int INTERFACE_CALL HostClip::GetVersion() { return avs_get_version(clip_); }

PVideoFrame INTERFACE_CALL HostClip::GetFrame(int n, IScriptEnvironment* env) {
  AVS_VideoFrame* frame = avs_get_frame(clip_, n);
  if (const char* error = avs_clip_get_error(clip_)) {
    if (frame) avs_release_video_frame(frame);
    env->ThrowError("%s", error);
  }
  PVideoFrame result(reinterpret_cast<VideoFrame*>(frame));
  // The wrapper above has taken a reference of its own, so the one that avs_get_frame returned is
  // given back; otherwise each frame read would leak one.
  if (frame) avs_release_video_frame(frame);
  return result;
}

bool INTERFACE_CALL HostClip::GetParity(int n) { return avs_get_parity(clip_, n) != 0; }

void INTERFACE_CALL HostClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  if (avs_get_audio(clip_, buf, start, count) != 0) {
    const char* error = avs_clip_get_error(clip_);
    env->ThrowError("%s", error ? error : "the host could not read the audio");
  }
}

void INTERFACE_CALL HostClip::SetCacheHints(int cachehints, int frame_range) {
  avs_set_cache_hints(clip_, cachehints, frame_range);
}

}  // namespace varnello::c_entry
