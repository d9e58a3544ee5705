// A file's own timecode, from its timecode track: libavformat gives it as
// the "timecode" tag of a stream (a MOV's tmcd track, MXF) or of the file,
// "HH:MM:SS:FF" or, drop-frame, "HH:MM:SS;FF". Also the field order that
// the container states for the first video stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli::probe {

struct FileTimecode {
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool drop_frame = false;
  // The frames counted up to it at a timebase of `timebase` frames a second
  // (30 for 29.97): dropped frame numbers skipped where it is drop-frame.
  int64_t FrameCount(int timebase) const;
};

// "10:00:00:00" or "01:00:00;02"; nullopt for anything else.
std::optional<FileTimecode> ParseTimecode(const std::string& text);

struct ContainerStamps {
  std::optional<FileTimecode> timecode;  // none where the file has no timecode (or one not understood)
  int field_order = 0;               // AVFieldOrder of the first video stream; 0 unknown
};

// What the container says; nothing where it cannot be opened.
ContainerStamps ReadContainerStamps(const std::string& path);

}  // namespace cli::probe
