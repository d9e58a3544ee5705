#include "timeline/picture_coverage.h"

#include <algorithm>

#include "timeline/timeline_clip.h"

namespace cli::timeline {

std::vector<bool> PicturesCovered(const Inputs& inputs, int camera) {
  const PClip& clip = camera == 0 ? inputs.clip1 : inputs.clip2;
  const int frames = clip->GetVideoInfo().num_frames;
  std::vector<bool> covered(static_cast<size_t>(std::max(frames, 0)), true);
  // The placed clip is the one that knows where its black padding is.
  const auto* placed = dynamic_cast<const TimelineClip*>(clip.get());
  if (!placed) return covered;
  for (int n = 0; n < frames; ++n) covered[static_cast<size_t>(n)] = placed->FrameInFile(n) >= 0;
  return covered;
}

}  // namespace cli::timeline
