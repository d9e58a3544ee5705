/*
 * Judges a path from its media probe alone, in the order opened, container, streams; the first
 * test that fails throws and so picks the message.
 */
#include "probe/camera_pictures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <stdexcept>

#include "libav/libav_error.h"
#include "probe/media_probe.h"

namespace cli::probe {
namespace {

// libavformat's demuxers of still images: image2 (a file named as one) and
// one "NAME_pipe" demuxer for each picture format (png_pipe, jpeg_pipe, ...).
bool IsImageDemuxer(const std::string& container) {
  const std::string pipe = "_pipe";
  // The strict size test keeps the subtraction from wrapping; "png_pipe", 8 characters, is
  // compared from 3.
  return container == "image2" || container == "image2pipe" ||
         (container.size() > pipe.size() && container.compare(container.size() - pipe.size(), pipe.size(), pipe) == 0);
}

}  // namespace

void RequireCameraPictures(const std::string& path) {
  const std::shared_ptr<const MediaProbe> probe = ProbeMedia(path);
  if (!probe->opened) throw std::runtime_error(path + ": cannot be read (" + libav::LibavErrorText(probe->error) + ")");
  // Comes before the stream test, which a still picture would pass, as libav gives it a video
  // stream.
  if (IsImageDemuxer(probe->container)) throw std::runtime_error(path + ": is a single picture, not a video");
  if (!probe->streams_read) return;
  // Cover art also has the video type, hence the second condition; an empty list counts as no
  // video.
  const bool video = std::any_of(probe->streams.begin(), probe->streams.end(), [](const ProbedStream& stream) {
    return stream.type == AVMEDIA_TYPE_VIDEO && !stream.attached_picture;
  });
  if (!video) throw std::runtime_error(path + ": has no video (a camera's file must have pictures)");
}

}  // namespace cli::probe
