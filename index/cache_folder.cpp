#include "index/cache_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cli::index {
namespace {

namespace fs = std::filesystem;

bool SameFolder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder, not followed where a link is in its place; made where missing.
int OpenOrMake(const fs::path& path) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  return open(path.c_str(), flags);
}

// A folder as a message names it: the cache folder, already named, is "it".
std::string NameOf(const fs::path& path, bool is_cache_folder) { return is_cache_folder ? "it" : path.string(); }

// The folder that `folder` (open as `fd`) is in, as an O_PATH descriptor: a
// folder above may be searchable without being readable. -2 where `folder`
// is the root, -1 where the one above cannot be looked at.
int FolderAbove(int fd, const struct stat& folder) {
  const int above = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (above >= 0 && fstat(above, &info) == 0 && !SameFolder(folder, info)) return above;
  const bool root = above >= 0 && SameFolder(folder, info);
  if (above >= 0) close(above);
  return root ? -2 : -1;
}

// Why the folder open as `fd`, or one above it up to the home or the root,
// fails the rule; "" where none does. Walks up by "..", so that the folders
// checked are those the folder is in, whatever links its path went through.
std::string ProblemOnTheWay(int fd, fs::path path) {
  struct stat home {};
  const char* home_path = std::getenv("HOME");
  const bool has_home = home_path && *home_path == '/' && stat(home_path, &home) == 0;
  std::string why;
  int current = dup(fd);
  for (bool is_cache_folder = true; current >= 0 && why.empty(); is_cache_folder = false) {
    struct stat folder {};
    if (fstat(current, &folder) != 0) {
      why = NameOf(path, is_cache_folder) + " cannot be looked at";
    } else if (const std::string problem = UntrustedBecause(folder, is_cache_folder, geteuid()); !problem.empty()) {
      why = NameOf(path, is_cache_folder) + " " + problem;
    } else if (has_home && SameFolder(folder, home)) {
      break;
    } else {
      const int above = FolderAbove(current, folder);
      if (above == -1) why = path.parent_path().string() + " cannot be looked at";
      close(current);
      current = above;
      path = path.parent_path();
    }
  }
  if (current >= 0) close(current);
  return why;
}

}  // namespace

std::string UntrustedBecause(const struct stat& folder, bool is_cache_folder, uid_t user) {
  if (folder.st_uid != user && folder.st_uid != 0)
    return "belongs to another user (uid " + std::to_string(folder.st_uid) + ")";
  const bool writable_by_others = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (writable_by_others && (is_cache_folder || !(folder.st_mode & S_ISVTX)))
    return "is writable by its group or others";
  return "";
}

int OpenTrustedFolder(const std::string& path, std::string* why) {
  why->clear();
  const int fd = OpenOrMake(path);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) *why = "it is a link or a file, not a folder";
    return -1;
  }
  *why = ProblemOnTheWay(fd, path);
  if (why->empty()) return fd;
  close(fd);
  return -1;
}

}  // namespace cli::index
