#include "probe/file_timecode.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>

#include "probe/media_probe.h"

namespace cli::probe {

int64_t FileTimecode::FrameCount(int timebase) const {
  const int64_t minutes_in = static_cast<int64_t>(hours) * 60 + minutes;
  int64_t count = (minutes_in * 60 + seconds) * timebase + frames;
  // Drop-frame skips the first two numbers (four at 60) of each minute but every tenth.
  if (drop_frame && timebase % 30 == 0) count -= timebase / 15 * (minutes_in - minutes_in / 10);
  return count;
}

std::optional<FileTimecode> ParseTimecode(const std::string& text) {
  FileTimecode tc;
  char separator = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c%3d%n", &tc.hours, &tc.minutes, &tc.seconds, &separator, &tc.frames,
                  &used) != 5 ||
      used != static_cast<int>(text.size()))
    return std::nullopt;
  if (separator != ':' && separator != ';' && separator != '.') return std::nullopt;
  if (tc.hours < 0 || tc.minutes < 0 || tc.minutes > 59 || tc.seconds < 0 || tc.seconds > 59 || tc.frames < 0)
    return std::nullopt;
  tc.drop_frame = separator != ':';
  return tc;
}

ContainerStamps ReadContainerStamps(const std::string& path) {
  const std::shared_ptr<const MediaProbe> probe = ProbeMedia(path);
  ContainerStamps stamps;
  if (!probe->opened) return stamps;
  stamps.timecode = probe->timecode;
  // The field order is in the header of some containers (a MOV's fiel atom);
  // others give it once the first pictures are parsed.
  stamps.field_order = probe->header_field_order;
  for (size_t i = 0; i < probe->streams.size() && stamps.field_order == 0; ++i)
    if (probe->streams[i].type == AVMEDIA_TYPE_VIDEO) {
      stamps.field_order = probe->streams[i].field_order;
      break;
    }
  return stamps;
}

}  // namespace cli::probe
