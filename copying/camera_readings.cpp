#include "copying/camera_readings.h"

#include "copying/camera_packets.h"

namespace cli::copying {

std::future<std::unique_ptr<CameraPackets>> ReadInBackground(const std::string& path) {
  return std::async(std::launch::async, [path] { return std::make_unique<CameraPackets>(path); });
}

bool MayCopy(const CopyRequest& request, output::Container container) {
  const bool copyable_container = container == output::Container::kMatroska || container == output::Container::kMp4 ||
                                  container == output::Container::kMov;
  return request.output != "-" && copyable_container && !request.reencode;
}

CameraReadings StartReadingCameras(const CopyRequest& request, output::Container container) {
  CameraReadings readings;
  const timeline::InputOptions& inputs = request.inputs;
  // Options that rule the copy out, as the fallback decision finds them first, leave the files unread.
  if (!MayCopy(request, container) || request.writer.video_codec != "x264" || inputs.scale ||
      inputs.pixel_type_given)
    return readings;
  readings.cameras[0] = ReadInBackground(inputs.clip1);
  readings.cameras[1] = ReadInBackground(inputs.clip2);
  return readings;
}

}  // namespace cli::copying
