// What FfmsClip does before it indexes a file, and before it opens the
// index's video track: refuse what cannot be indexed or opened.
#pragma once

#include <string>

namespace cli::index {

// Throws std::runtime_error naming the path unless it is a regular file (or
// a link to one): FFMS2 reads a file twice, and would wait forever on a FIFO.
void RequireRegularFile(const std::string& path);

// Throws std::runtime_error naming the path where its indexed video track
// has no frame: FFMS2's video source reads the first frame's entry without
// looking, and faults on a track without one. A damaged MP4 gives such a
// track when none of its samples is left inside its edit list (an edit that
// starts after the last sample, composition offsets or a time scale that
// move every sample before the edit or past its end).
void RequireIndexedFrames(const std::string& path, int frames);

}  // namespace cli::index
