#include "probe/file_timecode.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>

#include "libav/input_opens.h"
#include "libav/libav_file_name.h"
#include "libav/libav_handles.h"

namespace cli {
namespace {

std::optional<FileTimecode> TimecodeTag(AVDictionary* metadata) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, "timecode", nullptr, 0);
  if (!entry || !entry->value) return std::nullopt;
  return ParseTimecode(entry->value);
}

}  // namespace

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
  ContainerStamps stamps;
  AVFormatContext* opened = nullptr;
  if (OpenInput(&opened, path, InputPurpose::kProbe) < 0) return stamps;
  InputContextPtr format(opened);
  // A video stream's own tag first (a MOV's tmcd track gives it to the video), then any stream's, then the file's.
  for (unsigned i = 0; i < opened->nb_streams && !stamps.timecode; ++i)
    if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      stamps.timecode = TimecodeTag(opened->streams[i]->metadata);
  for (unsigned i = 0; i < opened->nb_streams && !stamps.timecode; ++i)
    stamps.timecode = TimecodeTag(opened->streams[i]->metadata);
  if (!stamps.timecode) stamps.timecode = TimecodeTag(opened->metadata);
  // The field order is in the header of some containers (a MOV's fiel atom);
  // others give it once the first pictures are parsed.
  for (int pass = 0; pass < 2 && stamps.field_order == 0; ++pass) {
    if (pass == 1 && FindStreamInfo(opened, path) < 0) break;
    for (unsigned i = 0; i < opened->nb_streams; ++i)
      if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        stamps.field_order = static_cast<int>(opened->streams[i]->codecpar->field_order);
        break;
      }
  }
  return stamps;
}

}  // namespace cli
