#include "app/render_schedule.h"

#include <algorithm>

#include "media/ffms_clip.h"
#include "timeline/timeline_clip.h"

namespace cli {

CameraReads CameraReadsOf(const Inputs& inputs, const std::vector<int>& sources) {
  CameraReads reads;
  for (size_t n = 0; n < sources.size(); ++n) {
    const int camera = sources[n] - 1;
    if (camera != 0 && camera != 1) continue;
    TimelineClip* placed = inputs.placed[camera];
    if (!placed || !inputs.files[camera]) continue;  // a camera only described is never read
    const int frame = placed->FrameInFile(static_cast<int>(n));
    if (frame < 0) continue;  // black padding: no picture of the file
    // As the file's clip does: frames past its ends give its first or last.
    const int last = inputs.files[camera]->GetVideoInfo().num_frames - 1;
    reads.frames[camera].push_back(std::clamp(frame, 0, std::max(last, 0)));
  }
  return reads;
}

void PlanCameraReads(const Inputs& inputs, const std::vector<int>& sources) {
  CameraReads reads = CameraReadsOf(inputs, sources);
  for (int camera = 0; camera < 2; ++camera)
    if (inputs.files[camera]) inputs.files[camera]->PlanReads(std::move(reads.frames[camera]));
}

}  // namespace cli
