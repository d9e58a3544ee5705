/*
 * Switches between several clips by a list holding one camera index per output frame, and tells
 * which source frame each output frame shows. FramesOfPlan works that out from the cameras' frame
 * times without fetching a picture, while RecordPlannedFrames takes it from the tags of the clip
 * being shown. Both give two parallel lists, sources and frames.
 */
#include "speakers/planned_cameras.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/planned_clip.h"
#include "timeline/timeline.h"

namespace cli::speakers {

// The base class is initialised before the members, so the first clip is read before the list is
// moved. That clip gives the output its format and length.
PlannedCameras::PlannedCameras(std::vector<PClip> clips, std::vector<int> plan)
    : GenericVideoFilter(clips.empty() ? PClip() : clips.front()), clips_(std::move(clips)), plan_(std::move(plan)) {
  if (clips_.empty()) throw std::invalid_argument("a planned output needs a camera");
  // Checked once here, so GetFrame can index the clips directly.
  for (const int camera : plan_)
    if (camera < 0 || camera >= static_cast<int>(clips_.size()))
      throw std::invalid_argument("the plan shows camera " + std::to_string(camera) + " of " +
                                  std::to_string(clips_.size()));
}

PVideoFrame PlannedCameras::GetFrame(int n, IScriptEnvironment* env) {
  if (plan_.empty()) return child->GetFrame(n, env);
  // Only the plan's index is clamped: with 100 entries, frame 120 uses entry 99 but is still
  // requested as frame 120.
  const size_t at = std::min(static_cast<size_t>(std::max(n, 0)), plan_.size() - 1);
  return clips_[static_cast<size_t>(plan_[at])]->GetFrame(n, env);
}

PlannedFrames FramesOfPlan(const std::vector<PlacedCamera>& cameras, const std::vector<int>& plan,
                           probe::Fraction fps) {
  PlannedFrames frames;
  frames.sources.reserve(plan.size());
  frames.frames.reserve(plan.size());
  for (size_t n = 0; n < plan.size(); ++n) {
    const int camera = plan[n];
    const PlacedCamera* placed =
        camera >= 0 && camera < static_cast<int>(cameras.size()) ? &cameras[static_cast<size_t>(camera)] : nullptr;
    const auto frame = static_cast<int64_t>(n);
    // A frame without a picture still gets an entry, source 0 and frame -1, so position n stays
    // output frame n.
    if (!placed || !timeline::Covers(placed->file_times, fps, frame, placed->start)) {
      frames.sources.push_back(0);
      frames.frames.push_back(-1);
      continue;
    }
    // Sources count from 1, as 0 means none: camera 0 becomes source 1.
    frames.sources.push_back(camera + 1);
    frames.frames.push_back(timeline::FrameOnScreen(placed->file_times, fps, frame, placed->start));
  }
  return frames;
}

std::vector<copying::CopyCamera> CopyCamerasOf(const std::vector<PlacedCamera>& cameras) {
  std::vector<copying::CopyCamera> copied;
  for (const PlacedCamera& camera : cameras)
    copied.push_back(copying::CopyCamera{camera.path, camera.file_info, camera.file_tags, camera.file_times});
  return copied;
}

PlannedFrames RecordPlannedFrames(IScriptEnvironment* env, const PClip& shown, timeline::RenderPasses& passes) {
  // What the cameras recorded before (the opening's own requests) is forgotten.
  passes.RecordAgain();
  analysis::FrameTags tags = analysis::TagsOfEveryFrame(shown, env);
  return PlannedFrames{std::move(tags.sources), std::move(tags.frames)};
}

}  // namespace cli::speakers
