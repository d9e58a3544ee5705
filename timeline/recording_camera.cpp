#include "timeline/recording_camera.h"

#include "frameserver/frames.h"

namespace cli {

RecordingCamera::RecordingCamera(std::unique_ptr<FfmsClip> file, int camera, std::shared_ptr<RenderPasses> passes)
    : CameraFile(file->GetVideoInfo()), file_(std::move(file)), camera_(camera), passes_(std::move(passes)) {}

PVideoFrame RecordingCamera::GetFrame(int n, IScriptEnvironment* env) {
  if (passes_->recording()) {
    asked_.push_back(n);
    // Tagged with the camera, as the analysis's stand-ins are.
    if (!stand_in_) stand_in_ = VideoFrame::New(file_->GetVideoInfo(), frameserver::FrameTag{camera_ + 1, -1});
    return stand_in_;
  }
  if (planned_ < 0) {
    planned_ = static_cast<int>(asked_.size());
    file_->PlanReads(std::move(asked_));
    asked_ = {};
    stand_in_ = PVideoFrame();  // handed out no more
  }
  PVideoFrame frame = file_->GetFrame(n, env);
  const FfmsClip::PlanCounts counts = file_->plan_counts();
  passes_->Count(camera_, file_->path(), planned_, counts.from_plan, counts.off_plan);
  return frame;
}

}  // namespace cli
