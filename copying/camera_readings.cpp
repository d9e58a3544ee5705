/*
 * Starts one background read per camera file, but only after the request's options leave a copy
 * possible, since each read goes through a whole file. The futures come back in the order of the
 * paths.
 */
#include "copying/camera_readings.h"

#include "copying/camera_packets.h"

namespace cli::copying {

// The async policy starts a thread at once instead of waiting for get(). What the constructor
// throws is rethrown by get(), and destroying an unfinished future waits for the read to end.
std::future<std::unique_ptr<CameraPackets>> ReadInBackground(const std::string& path) {
  return std::async(std::launch::async, [path] { return std::make_unique<CameraPackets>(path); });
}

bool MayCopy(const CopyRequest& request, output::Container container) {
  const bool copyable_container = container == output::Container::kMatroska || container == output::Container::kMp4 ||
                                  container == output::Container::kMov;
  return request.output != "-" && copyable_container && !request.reencode;
}

CameraReadings StartReadingCameras(const CopyRequest& request, output::Container container) {
  return StartReadingCameras(request, container, {request.inputs.clip1, request.inputs.clip2});
}

CameraReadings StartReadingCameras(const CopyRequest& request, output::Container container,
                                   const std::vector<std::string>& paths) {
  CameraReadings readings;
  const timeline::InputOptions& inputs = request.inputs;
  // Options that rule the copy out, as the fallback decision finds them first, leave the files unread.
  if (!MayCopy(request, container) || request.writer.video_codec != "x264" || inputs.scale ||
      inputs.pixel_type_given)
    return readings;
  for (const std::string& path : paths) readings.cameras.push_back(ReadInBackground(path));
  return readings;
}

}  // namespace cli::copying
