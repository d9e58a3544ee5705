// Whether a file can be a camera's, as its container says before any reader
// indexes it: a file of sound alone, a still picture or one libav cannot
// read is told so in its own words, not by what the filter later makes of it.
#pragma once

#include <string>

namespace cli::probe {

// Throws std::runtime_error naming `path` where the file is no camera's:
// "cannot be read (libav's reason)", "has no video (...)" for sound alone
// (cover art is no video) or "is a single picture, not a video" for an
// image. A file whose streams libav opened but could not read through is
// left to the readers, which say what they find.
void RequireCameraPictures(const std::string& path);

}  // namespace cli::probe
