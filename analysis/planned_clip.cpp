/*
 * Builds the output that a shot plan asks for. Where plan and filter agree on every frame,
 * OutputOfPlan hands back the filter's clip with the tags already known; otherwise it wraps the
 * filter in a PlannedClip, which swaps in a camera's frame wherever the two differ, and reads that
 * clip through once to collect its tags.
 */
#include "analysis/planned_clip.h"

#include <algorithm>
#include <utility>

#include "common/interrupt.h"
#include "frameserver/frames.h"

namespace cli::analysis {

PlannedClip::PlannedClip(PClip filter, PClip clip1, PClip clip2, std::vector<int> filter_sources,
                         std::vector<int> plan_sources)
    : GenericVideoFilter(filter),
      clips_{clip1, clip2},
      filter_sources_(std::move(filter_sources)),
      plan_sources_(std::move(plan_sources)) {}

PVideoFrame PlannedClip::GetFrame(int n, IScriptEnvironment* env) {
  const size_t at = static_cast<size_t>(std::max(n, 0));
  // A frame outside either list is left to the filter, so lists shorter than the clip are not read
  // past their end.
  if (at >= plan_sources_.size() || at >= filter_sources_.size() || plan_sources_[at] == filter_sources_[at])
    return child->GetFrame(n, env);
  // A camera's own frame; black only where neither camera has a picture,
  // which clip1's placed clip hands out there.
  const int source = plan_sources_[at];
  return clips_[source == 2 ? 1 : 0]->GetFrame(n, env);
}

FrameTags TagsOfEveryFrame(const PClip& clip, IScriptEnvironment* env) {
  const int frames = std::max(clip->GetVideoInfo().num_frames, 0);
  FrameTags tags;
  tags.sources.resize(static_cast<size_t>(frames));
  tags.frames.resize(tags.sources.size());
  for (int n = 0; n < frames; ++n) {
    // Tested at frame 0 and every 4096th after it, which keeps a long pass stoppable at little
    // cost.
    if (n % 4096 == 0) common::ThrowIfInterrupted();
    const PVideoFrame frame = clip->GetFrame(n, env);
    tags.sources[static_cast<size_t>(n)] = frame->tag().source;
    tags.frames[static_cast<size_t>(n)] = frame->tag().number;
  }
  return tags;
}

PlannedOutput OutputOfPlan(IScriptEnvironment* env, const Analysis& analysis, const timeline::Inputs& inputs,
                           const ShotPlan& plan, timeline::RenderPasses& passes) {
  PlannedOutput output;
  if (plan.sources == analysis.sources) {
    output.clip = analysis.filter;
    output.tags = FrameTags{analysis.sources, analysis.frames};
    return output;
  }
  output.clip = new PlannedClip(analysis.filter, inputs.clip1, inputs.clip2, analysis.sources, plan.sources);
  // Has to come before the pass below, whose frame requests are the ones to record.
  passes.RecordAgain();
  output.tags = TagsOfEveryFrame(output.clip, env);
  return output;
}

}  // namespace cli::analysis
