// H.264 camera files that libav's muxers do not make from an encoder's
// output, made by stream copy from ones they do: NAL units' lengths stored
// in fewer bytes than x264's 4, and two recordings joined with their
// parameter sets changed in band.
#pragma once

#include <string>

namespace testing_support {

// Rewrites the MP4 or Matroska file at `path` in place with each NAL unit's
// length in `length_size` bytes (1 to 4), in its avcC too; SEI units too long
// for that are dropped. Throws std::runtime_error where a picture's units do
// not fit.
void RewriteNalLengths(const std::string& path, int length_size);

// Writes to `out` the frames of `first` before frame `cut` (a keyframe of
// both) and those of `second` from it on, by stream copy: the description
// (avcC) and the sound are `first`'s, and `second`'s parameter sets come in
// band before its first picture, as joining two recordings gives them.
// Both files are H.264 of the same rate and frame times. Throws std::runtime_error.
void JoinRecordings(const std::string& first, const std::string& second, int cut, const std::string& out);

}  // namespace testing_support
