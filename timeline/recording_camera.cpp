#include "timeline/recording_camera.h"

#include "frameserver/frames.h"

namespace cli::timeline {

RecordingCamera::RecordingCamera(std::unique_ptr<pictures::FfmsClip> file, int camera,
                                 std::shared_ptr<RenderPasses> passes)
    : pictures::CameraFile(file->GetVideoInfo()), file_(std::move(file)), camera_(camera), passes_(std::move(passes)) {
  // The plan's first frames are decoded while the render sets up its
  // encoder and copies, not once the render first asks for one.
  registered_ = passes_->OnSecondPass([this] { Plan(); });
}

RecordingCamera::~RecordingCamera() { passes_->Forget(registered_); }

void RecordingCamera::Plan() {
  if (planned_ >= 0) return;
  // Nothing asked in the first pass's last round: nothing to decode ahead.
  if (round_ != passes_->round()) asked_.clear();
  // Where the second pass makes only some of the requests (and says
  // which, one flag each), only those are planned.
  const std::vector<bool>& only = passes_->planned_only(camera_);
  if (only.size() == asked_.size()) {
    std::vector<int> kept;
    for (size_t i = 0; i < asked_.size(); ++i)
      if (only[i]) kept.push_back(asked_[i]);
    asked_ = std::move(kept);
  }
  planned_ = static_cast<int>(asked_.size());
  file_->PlanReads(std::move(asked_));
  asked_ = {};
}

PVideoFrame RecordingCamera::GetFrame(int n, IScriptEnvironment* env) {
  if (passes_->recording()) {
    if (round_ != passes_->round()) {
      asked_.clear();
      round_ = passes_->round();
    }
    asked_.push_back(n);
    // Tagged with the camera, as the analysis's stand-ins are, and with the
    // file's frame that it stands for: what a render that copies the
    // cameras' packets needs of each output frame.
    return VideoFrame::TagOnly(frameserver::FrameTag{camera_ + 1, file_->StoredFrame(n)});
  }
  Plan();
  PVideoFrame frame = file_->GetFrame(n, env);
  const pictures::FfmsClip::PlanCounts counts = file_->plan_counts();
  passes_->Count(camera_, file_->path(), planned_, counts.from_plan, counts.off_plan, counts.decoded);
  return frame;
}

}  // namespace cli::timeline
