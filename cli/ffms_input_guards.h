// What FfmsClip does before it indexes a file: refuse what cannot be indexed.
#pragma once

#include <string>

namespace cli {

// Throws std::runtime_error naming the path unless it is a regular file (or
// a link to one): FFMS2 reads a file twice, and would wait forever on a FIFO.
void RequireRegularFile(const std::string& path);

}  // namespace cli
