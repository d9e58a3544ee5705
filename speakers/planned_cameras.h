// A conversation's output as its plan shows it: at each output frame, the
// frame of the camera the plan picks, every camera placed on the first
// camera's timeline. Its sound is the first camera's placed clip's. And the
// render's two passes over it, for any number of cameras: the first asks
// each camera for what the plan shows while the cameras only record (the
// frames each camera's file shows, for a smart render); the second decodes
// ahead exactly those frames, or only the re-encoded ones where the render
// copies the cameras' packets.
#pragma once

#include <vector>

#include "copying/copy_camera.h"
#include "generic_video_filter.h"
#include "probe/frame_times.h"
#include "speakers/conversation.h"
#include "timeline/render_passes.h"

namespace cli::speakers {

class PlannedCameras : public GenericVideoFilter {
 public:
  // `clips`: each camera's pictures at every output frame (PlacedCamera::clip),
  // the first giving the output's description and sound; `plan`: the camera
  // shown at each output frame (SpeakerPlan::cameras). Throws
  // std::invalid_argument where the plan names a camera that is not given.
  PlannedCameras(std::vector<PClip> clips, std::vector<int> plan);

  // Camera plan[n]'s frame n; past the plan's end, its last frame's camera.
  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;

 private:
  std::vector<PClip> clips_;
  std::vector<int> plan_;
};

// What each output frame shows, as a smart render takes it: the source
// (camera + 1; 0 where that camera's file has no picture on screen) and the
// file frame (-1 with source 0).
struct PlannedFrames {
  std::vector<int> sources, frames;
};

// From the cameras' frame times and starts, at the output's rate `fps`: what
// the first pass over PlannedCameras records, without asking a clip.
PlannedFrames FramesOfPlan(const std::vector<PlacedCamera>& cameras, const std::vector<int>& plan, probe::Fraction fps);

// The cameras as a smart render reads them, in their order.
std::vector<copying::CopyCamera> CopyCamerasOf(const std::vector<PlacedCamera>& cameras);

// The render's first pass: every frame of `shown` (a PlannedCameras over
// cameras behind RecordingCameras that report to `passes`) asked once, in
// order, while `passes` record; the tags the cameras give back.
PlannedFrames RecordPlannedFrames(IScriptEnvironment* env, const PClip& shown, timeline::RenderPasses& passes);

}  // namespace cli::speakers
