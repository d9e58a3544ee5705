// How many threads a source may decode with: the cores this process may run
// on, for the codecs whose threads give the frames that one thread gives.
#pragma once

#include <string>

namespace cli {

// The cores in this process's affinity mask (which taskset and container
// limits narrow), not the machine's count; at least 1.
int AllowedCores();

// Whether libavcodec's threaded decoding of this codec (libavcodec's name)
// gives the frames of single-threaded decoding when frames are read in
// ascending order, gaps included: tests/source_exactness_test.cpp checks
// each against single-threaded decoding. With FFMS2's threads AV1 frames
// come from the wrong positions, and VP9 has been seen to do the same; they
// and every codec not listed are decoded with one thread.
bool ThreadedDecodingIsExact(const std::string& codec);

}  // namespace cli
