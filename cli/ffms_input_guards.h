// What FfmsClip does before and while it indexes a file: refuse what cannot
// be indexed, and stop when the user interrupts.
#pragma once

#include <ffms.h>

#include <string>

namespace cli {

// Throws std::runtime_error naming the path unless it is a regular file (or
// a link to one): FFMS2 reads a file twice, and would wait forever on a FIFO.
void RequireRegularFile(const std::string& path);

// Lets an interrupt cancel the indexing instead of waiting for its end; the
// caller then throws Interrupted (ThrowIfInterrupted).
void CancelIndexingOnInterrupt(FFMS_Indexer* indexer);

}  // namespace cli
