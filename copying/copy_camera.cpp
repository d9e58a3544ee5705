/*
 * Gathers what the inputs hold in parallel, indexed by camera, into one record per camera.
 */
#include "copying/copy_camera.h"

namespace cli::copying {

std::vector<CopyCamera> CopyCamerasOf(const timeline::Inputs& inputs) {
  std::vector<CopyCamera> cameras;
  // The order matters: CheckCopy takes source c + 1 as cameras[c], so index 0 is source 1.
  for (size_t camera = 0; camera < 2; ++camera)
    cameras.push_back(CopyCamera{inputs.paths[camera], inputs.file_infos[camera], inputs.file_tags[camera],
                                 inputs.file_times[camera]});
  return cameras;
}

}  // namespace cli::copying
