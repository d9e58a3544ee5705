// Partial files as a run that was killed, or one still writing, leaves them.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// A process id that no process has: the system's limit, which ids stay below.
pid_t PidOfNoProcess();

// Makes a partial file at `path`.
void PutPartialFile(const std::string& path);

// A partial file held locked, as its writer holds it while writing; the lock
// goes with the object.
class LockedPartialFile {
 public:
  explicit LockedPartialFile(const std::string& path);
  ~LockedPartialFile();
  LockedPartialFile(const LockedPartialFile&) = delete;
  LockedPartialFile& operator=(const LockedPartialFile&) = delete;

 private:
  int descriptor_;
};

}  // namespace testing_support
