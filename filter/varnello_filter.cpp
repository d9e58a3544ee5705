/*
 * Plays clip1 or clip2 by switch points found in the control clip's audio. The constructor derives
 * the sizes and obtains the buffers; the first GetFrame or GetAudio call then runs the one scan,
 * which fills switch_list, and later GetFrame calls just look their frame up there.
 */
#include "varnello_filter.h"

#include <cstdint>
#include <new>

#include "control_windows.h"
#include "messages.h"
#include "pause_detector.h"

namespace varnello {

VarnelloFilter::VarnelloFilter(PClip clip1, PClip clip2_in, PClip control_in, float psec, int plevel_in,
                               int switchat_in, IScriptEnvironment* env)
    : GenericVideoFilter(clip1),
      clip2(clip2_in),
      control(control_in),
      plevel(plevel_in),
      switchat(switchat_in),
      sizes(DeriveFilterSizes(vi, control->GetVideoInfo(), psec)) {
  if (sizes.error) env->ThrowError(sizes.error);
  // A size out of range and refused memory both leave audio_buffer null, so the one test below
  // reports either.
  if (sizes.audio_buffer_bytes > 0 && static_cast<uint64_t>(sizes.audio_buffer_bytes) <= PTRDIFF_MAX)
    audio_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(sizes.audio_buffer_bytes)]);
  if (!audio_buffer) env->ThrowError(construction::kCouldNotCreateBuffer);
  if (!switch_list.Allocate(sizes.switch_list_capacity)) env->ThrowError(construction::kCouldNotCreateBuffer);
}

PVideoFrame INTERFACE_CALL VarnelloFilter::GetFrame(int n, IScriptEnvironment* env) {
  if (analysis_pending) DetectPauses(env);
  return (switch_list.ShowsClip1(n) ? child : clip2)->GetFrame(n, env);
}

void INTERFACE_CALL VarnelloFilter::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  child->GetAudio(buf, start, count, env);
  if (analysis_pending) DetectPauses(env);
}

void VarnelloFilter::DetectPauses(IScriptEnvironment* env) {
  // Cleared first: a scan that the control clip interrupts is not tried
  // again, and the points found before the error stand.
  analysis_pending = false;
  // With pause_frames 50 and switchat 5, a last loud frame 100 and quiet through 151 give run 51
  // and the point 100 + 51 * 5 / 10 = 125.
  PauseDetector detector(sizes.pause_frames, plevel, switchat);
  ForEachControlWindow(*control.get(), sizes.samples_per_frame, audio_buffer.get(), env, [&](int i) {
    detector.Classify(i, sizes.frame_level(audio_buffer.get(), sizes.samples_per_frame), switch_list);
  });
}

}  // namespace varnello
