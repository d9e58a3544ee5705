/*
 * Finds the writer's process id in a partial file's name and deletes the file once that writer is
 * gone. A name that does not fit gives 0, which RemoveIfAbandoned takes as nothing to do.
 */
#include "common/partial_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cli::common {
namespace {

bool IsTagLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Signal 0 delivers nothing and only tests the id; EPERM means the process exists under another
// user.
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

pid_t PartialFileWriter(const std::string& name, const std::string& infix) {
  const size_t at = name.rfind(infix);
  if (at == std::string::npos || at == 0) return 0;
  const size_t digits = at + infix.size();
  const size_t dash = name.find('-', digits);
  // At most 9 digits, so the id fits a 32-bit pid_t: with infix ".part-", "a.part-123-x9" gives
  // 123.
  if (dash == std::string::npos || dash == digits || dash - digits > 9 || dash + 1 == name.size()) return 0;
  for (size_t i = digits; i < dash; ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  for (size_t i = dash + 1; i < name.size(); ++i)
    if (!IsTagLetter(name[i])) return 0;
  return static_cast<pid_t>(std::strtol(name.c_str() + digits, nullptr, 10));
}

bool LockPartialFile(int descriptor) {
  while (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

void RemoveIfAbandoned(const std::string& path, pid_t writer) {
  if (writer <= 0 || ProcessRuns(writer)) return;
  // Never through a link, and never waiting at a FIFO put there.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  // The lock attempt does not wait: a writer still holding it makes this fail, and the file stays.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockPartialFile(fd)) unlink(path.c_str());
  close(fd);
}

}  // namespace cli::common
