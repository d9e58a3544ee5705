// Partial files: a file being written under a name of its own until it takes
// its final name. The name carries the writer's process id and the writer
// holds a lock (flock) on it while it writes, so that a later run can tell
// one left by a writer that was killed from one still being written.
#pragma once

#include <sys/types.h>

#include <string>

namespace cli::common {

// The writer's process id that a partial file's `name` gives, where it is
// NAME + `infix` + "PID-TAG" (TAG of digits and lower-case letters); else 0.
pid_t PartialFileWriter(const std::string& name, const std::string& infix);

// Takes the lock that says the partial file open on `descriptor` is being
// written; it is held until the descriptor is closed. Returns false where
// the file system takes no lock.
bool LockPartialFile(int descriptor);

// Removes the partial file at `path`, written by `writer`, when its writer is
// gone: no process of that id runs here and nobody holds its lock. The lock
// alone tells a writer in another process namespace; the process id covers
// the moment between a file's creation and its lock. Anything else (a link,
// a file that cannot be opened or locked) is left as it is.
void RemoveIfAbandoned(const std::string& path, pid_t writer);

}  // namespace cli::common
