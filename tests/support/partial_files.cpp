/*
 * Writes a short file at a given path and can hold an exclusive flock on it for an object's
 * lifetime, next to a lookup of the kernel's process id limit.
 */
#include "tests/support/partial_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {

pid_t PidOfNoProcess() {
  pid_t limit = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> limit;
  if (limit <= 0) throw std::runtime_error("the system's limit of process ids is not known");
  return limit;
}

void PutPartialFile(const std::string& path) { std::ofstream(path, std::ios::binary) << "half of a file"; }

LockedPartialFile::LockedPartialFile(const std::string& path) {
  PutPartialFile(path);
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Non-blocking, so a lock held elsewhere fails at once. A constructor that throws runs no
  // destructor, hence the close below.
  if (descriptor_ >= 0 && flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return;
  if (descriptor_ >= 0) close(descriptor_);
  throw std::runtime_error(path + ": cannot be locked");
}

LockedPartialFile::~LockedPartialFile() { close(descriptor_); }

}  // namespace testing_support
