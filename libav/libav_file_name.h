// File names as libav and FFMS2 take them: libav reads a name as a URL,
// and whatever comes before a ':' in it as a protocol.
#pragma once

#include <string>

namespace cli::libav {

// The name that opens the file at `path` as a file whatever characters it
// holds: a relative path gets "./" before it, so that "12:30 take.mp4" is
// not read as protocol "12". An absolute path is one already. FFMS2, which
// also opens the name itself to check it against its index, reads both
// forms alike.
std::string LibavFileName(const std::string& path);

}  // namespace cli::libav
