// The fallback decision: whether a render can copy the cameras' packets
// between cuts, and if not, the one line that says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "copying/camera_readings.h"
#include "copying/copy_camera.h"
#include "copying/copy_plan.h"
#include "copying/copy_request.h"
#include "timeline/inputs.h"

namespace cli::copying {

// What the decision found: the obstacle, or all that copying needs.
struct CopyCheck {
  std::string obstacle;  // what keeps the render from copying; "" for nothing
  std::vector<ShownPicture> shown;  // each output frame's camera and frame
  // The packets of each camera shown, in the cameras' order (null for one not shown).
  std::vector<std::unique_ptr<CameraPackets>> cameras;
  int output_camera = 0;  // whose stream description the output takes
  int64_t fps_num = 1, fps_den = 1;  // the output's rate
};

// Decides from the inputs, the source (1 or 2; 0 for black padding, which
// is encoded) of each output frame and the file frame it shows (the
// render's first pass) whether the render can copy: the options, interlacing, each camera's packets against
// its indexed frames and rate, the two cameras' streams against each other,
// and a trial of the matching encoder. `readings` are StartReadingCameras's;
// a camera shown that they do not hold is read here. Throws
// std::runtime_error where a camera's file cannot be read.
CopyCheck CheckCopy(const CopyRequest& request, const timeline::Inputs& inputs, const std::vector<int>& sources,
                    const std::vector<int>& frames, CameraReadings& readings);
// The same over any cameras: source c + 1 is cameras[c], 0 black padding;
// the output's rate is `inputs`' (clip1's placed clip's). Two cameras'
// streams that differ are named in the line ("a.mp4 and c.mp4 differ in size ...").
CopyCheck CheckCopy(const CopyRequest& request, const timeline::Inputs& inputs, const std::vector<CopyCamera>& cameras,
                    const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings& readings);

}  // namespace cli::copying
