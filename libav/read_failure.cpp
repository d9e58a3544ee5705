#include "libav/read_failure.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "common/clock_time.h"
#include "libav/libav_error.h"

namespace cli::libav {

int ReadFrame(AVFormatContext* format, AVPacket* packet) {
  int64_t reached = -1;
  for (;;) {
    const int result = av_read_frame(format, packet);
    if (result != AVERROR(EAGAIN) || !format->pb) return result;
    // Called again, the demuxer goes on from where it gave up; a demuxer
    // that does not move on would be asked for ever.
    const int64_t at = avio_tell(format->pb);
    if (at <= reached) return result;
    reached = at;
  }
}

PacketRead PacketReadOf(int result) {
  if (result >= 0) return PacketRead::kPacket;
  return result == AVERROR_EOF ? PacketRead::kEnd : PacketRead::kFailure;
}

std::string ReadFailureWarning(const std::string& path, double seconds, int error) {
  return path + ": its sound cannot be read past " + common::ClockTime(seconds) + " (" + LibavErrorText(error) +
         "); it is silent from there";
}

}  // namespace cli::libav
