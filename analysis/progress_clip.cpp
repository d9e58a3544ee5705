/*
 * Forwards each audio read to the wrapped clip, giving an interrupt the chance to stop it
 * beforehand and moving the progress on by one afterwards.
 */
#include "analysis/progress_clip.h"

#include "common/interrupt.h"

namespace cli::analysis {

ProgressClip::ProgressClip(PClip inner, bool shown)
    : GenericVideoFilter(inner), progress_("analysing audio", vi.num_frames, shown) {}

void ProgressClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  common::ThrowIfInterrupted();
  child->GetAudio(buf, start, count, env);
  progress_.Update(++reads_);
}

}  // namespace cli::analysis
