// Checks of the command's results: decoded frames as bytes, the pictures of
// a YUV4MPEG2 file, the source of each output frame from a JSON report, and
// the command's messages.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The frames of a file as single-threaded decoding gives them, read in order
// (no seeking), as YV12 bytes plane after plane.
std::vector<std::string> DecodedFrames(const std::string& path);

// The pictures of a YUV4MPEG2 file of 4:2:0 frames of this size.
std::vector<std::string> Yuv4mpegFrames(const std::string& path, int width, int height);

// The source (1 or 2) of each of `frames` output frames, from the switch
// points of `varnello report --format json`.
std::vector<int> SourcesFromReport(const std::string& json, int frames);

// The command's own lines of standard error (those starting "varnello:"),
// without what a sanitizer's runtime may add.
std::string CommandMessages(const std::string& err);

// The line a render prints where the control is a camera's own steady tone
// (WriteCamera's or EncodedCamera's sound, which never pauses): the tone is
// its noise floor, above the default plevel. `floor` as printed ("-21.0");
// the suggestion holds for floors from -21.4 to -20.5 dBFS.
std::string SteadyToneWarning(const std::string& floor);

}  // namespace testing_support
