#include "output/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/counted.h"
#include "common/interrupt.h"
#include "common/partial_files.h"

namespace fs = std::filesystem;

namespace cli::output {
namespace {

constexpr const char* kTemporaryInfix = ".part-";
constexpr size_t kRandomLetters = 10;

// Two existing paths are compared by the file they lead to, so a hard or symbolic link to an input
// counts as that input. If either is missing, only the normalised paths can be compared.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw std::runtime_error(path + ": " + why);
}

bool IsStraightTarget(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

// Owns a descriptor: closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over unclosed, so that the caller can close it and check the result,
  // which the destructor drops.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string RandomLetters() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLetters];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted; either way the loop asks for
  // the rest.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("no random numbers: ") + std::strerror(errno));
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string letters;
  // sizeof counts the terminating null, so the remainder is by 36: byte 40 gives index 4, "e".
  for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// ".NAME.part-PID-RANDOM" beside the output, NAME shortened so that the
// whole fits in one file name even when NAME itself is as long as names may be.
std::string TemporaryName(const fs::path& target) {
  const std::string name = target.filename().string();
  const std::string writer = std::to_string(getpid()) + "-";
  const size_t room = NAME_MAX - 1 - std::strlen(kTemporaryInfix) - writer.size() - kRandomLetters;
  return "." + name.substr(0, room) + kTemporaryInfix + writer + RandomLetters();
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// What a render or a report killed beside this output left (SIGKILL, a
// crash): the temporary files of this naming whose writers are gone.
void RemoveAbandonedTemporaries(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name[0] != '.') continue;
    if (const pid_t writer = common::PartialFileWriter(name, kTemporaryInfix))
      common::RemoveIfAbandoned(it->path().string(), writer);
  }
}

// "user:group", by name where the system knows it.
std::string OwnerText(uid_t uid, gid_t gid) {
  char buffer[4096];
  struct passwd user, *found_user = nullptr;
  struct group group, *found_group = nullptr;
  getpwuid_r(uid, &user, buffer, sizeof buffer, &found_user);
  std::string text = found_user ? found_user->pw_name : std::to_string(uid);
  getgrgid_r(gid, &group, buffer, sizeof buffer, &found_group);
  return text + ":" + (found_group ? found_group->gr_name : std::to_string(gid));
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& inputs) : path_(path) {
  if (path == "-") {
    kind_ = Kind::kStandardOutput;
    return;
  }
  for (const std::string& input : inputs)
    if (!input.empty() && SameFile(path, input)) Refuse(path, "the output would overwrite an input");
  struct stat found;
  if (lstat(path.c_str(), &found) == 0) {
    struct stat target;
    if (S_ISLNK(found.st_mode)) {
      if (stat(path.c_str(), &target) == 0 && IsStraightTarget(target.st_mode)) {
        kind_ = Kind::kStraight;
        return;
      }
      Refuse(path, "is a symbolic link; give the path of the file itself");
    }
    if (S_ISDIR(found.st_mode)) Refuse(path, "is a folder");
    if (IsStraightTarget(found.st_mode)) {
      kind_ = Kind::kStraight;
      return;
    }
    if (!S_ISREG(found.st_mode)) Refuse(path, "is not a regular file, a FIFO or a character device");
    if ((found.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) Refuse(path, "is read-only");
    replacing_ = true;
    owner_ = found.st_uid;
    group_ = found.st_gid;
    mode_ = found.st_mode & 0777;  // the permissions; never set-user-ID bits on new content
  } else if (errno != ENOENT) {
    Refuse(path, std::strerror(errno));
  }
  const fs::path folder = FolderOf(path);
  std::error_code error;
  if (!fs::is_directory(folder, error)) Refuse(path, "no such folder " + folder.string());
  if (access(folder.c_str(), W_OK) != 0) Refuse(path, std::strerror(errno));
  RemoveAbandonedTemporaries(folder);
  // A file that cannot take the old one's owner is refused now, before anything is made to be written.
  if (replacing_) {
    Descriptor trial(CreateTemporary());
    RemoveTemporary();
  }
}

OutputFile::~OutputFile() { RemoveTemporary(); }

int OutputFile::OpenStraight() const {
  // Opening a FIFO waits for its reader: wait here, where an interrupt can end it.
  for (;;) {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) Refuse(path_, std::strerror(errno));
    common::ThrowIfInterrupted();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int OutputFile::CreateTemporary() {
  const fs::path target(path_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = (FolderOf(target) / TemporaryName(target)).string();
    // Exclusive and never through a link: nothing planted beforehand is written to.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      Descriptor temporary(fd);
      temporary_path_ = candidate;
      common::SetFileToRemoveOnSecondInterrupt(temporary_path_.c_str());
      // Where the file system takes no lock, the process id in the name still says that this run writes it.
      common::LockPartialFile(fd);
      try {
        if (replacing_) TakeOverReplaced(fd);
      } catch (...) {
        RemoveTemporary();
        throw;
      }
      return temporary.release();
    }
    if (errno != EEXIST) Refuse(path_, std::strerror(errno));
  }
  Refuse(path_, "cannot find a free temporary name");
}

void OutputFile::TakeOverReplaced(int descriptor) {
  // As cp and editors do: the file's owner and group can still read it once it is replaced.
  struct stat made;
  if (fstat(descriptor, &made) != 0) Refuse(path_, std::strerror(errno));
  if ((made.st_uid != owner_ || made.st_gid != group_) && fchown(descriptor, owner_, group_) != 0)
    Refuse(path_, "cannot be replaced keeping its owner and group " + OwnerText(owner_, group_) + " (" +
                      std::strerror(errno) + "); left as it is");
  if (fchmod(descriptor, mode_) != 0) Refuse(path_, std::strerror(errno));
}

void OutputFile::Write(const std::function<void(OutputStream& out)>& write) {
  // What went into a pipe or a device stays there: an interrupt says so.
  auto write_straight = [&write](OutputStream& out) {
    try {
      write(out);
      out.Flush();
    } catch (const common::Interrupted&) {
      if (out.written() == 0) throw;
      throw common::Interrupted(out.name() + " received the first " + common::Counted(out.written(), "byte") +
                                ", unfinished");
    }
  };
  if (kind_ == Kind::kStandardOutput) {
    OutputStream out(STDOUT_FILENO, "standard output");
    write_straight(out);
    // Standard output stays open for what follows; a copy's close reports
    // what its own would (a file over NFS that could not be written back).
    const int copy = dup(STDOUT_FILENO);
    if (copy < 0 || close(copy) != 0) Refuse(out.name(), std::strerror(errno));
    return;
  }
  if (kind_ == Kind::kStraight) {
    Descriptor fd(OpenStraight());
    OutputStream out(fd.get(), path_);
    write_straight(out);
    if (close(fd.release()) != 0) Refuse(path_, std::strerror(errno));
    return;
  }
  try {
    Descriptor fd(CreateTemporary());
    {
      OutputStream out(fd.get(), path_);
      write(out);
      out.Flush();
    }
    Commit(fd.release());
  } catch (...) {
    RemoveTemporary();
    throw;
  }
}

void OutputFile::RemoveTemporary() {
  common::SetFileToRemoveOnSecondInterrupt(nullptr);
  if (!committed_ && !temporary_path_.empty()) unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

void OutputFile::Commit(int descriptor) {
  Descriptor fd(descriptor);
  // On the disk before the name points at it: a crash leaves the old file or the new one.
  if (fsync(fd.get()) != 0) Refuse(path_, std::strerror(errno));
  if (close(fd.release()) != 0) Refuse(path_, std::strerror(errno));
  // Something else may have been put at the path meanwhile: replace only a regular file.
  struct stat found;
  if (lstat(path_.c_str(), &found) == 0 && !S_ISREG(found.st_mode))
    Refuse(path_, "was replaced by something that is not a regular file while writing; left as it is");
  if (rename(temporary_path_.c_str(), path_.c_str()) != 0) Refuse(path_, std::strerror(errno));
  common::SetFileToRemoveOnSecondInterrupt(nullptr);
  committed_ = true;
}

void WriteToStandardOutput(const std::string& text) {
  OutputFile("-", {}).Write([&text](OutputStream& out) { out.Write(text.data(), text.size()); });
}

}  // namespace cli::output
