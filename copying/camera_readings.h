// The cameras' packets read in the background, beside the indexing and the
// render's first pass, which do not need them.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "copying/copy_request.h"
#include "output/media_writer.h"

namespace cli::copying {

class CameraPackets;

// Each camera's packets (clip1's, clip2's; a conversation's in its
// cameras' order) as they are being read in the background; none where the
// render cannot copy whatever the cameras are. A camera beyond the list,
// or not being read, is read when it is shown.
struct CameraReadings {
  std::vector<std::future<std::unique_ptr<CameraPackets>>> cameras;
};

// Whether a render into `container` with `request` may copy, whatever the cameras are.
bool MayCopy(const CopyRequest& request, output::Container container);

// Starts reading both cameras' files, each on a thread of its own, where a
// render into `container` with `request` may copy their packets.
CameraReadings StartReadingCameras(const CopyRequest& request, output::Container container);
// The same for any cameras' files, in their order.
CameraReadings StartReadingCameras(const CopyRequest& request, output::Container container,
                                   const std::vector<std::string>& paths);

// A camera's packets, read on a thread of its own: the reading goes through its whole file.
std::future<std::unique_ptr<CameraPackets>> ReadInBackground(const std::string& path);

}  // namespace cli::copying
