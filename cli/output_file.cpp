/*
 * Lets a file be written under a temporary name and gives it its real name only when it is
 * complete. The constructor checks the target, Write runs the callback and renames, and the
 * destructor removes whatever was not committed.
 */
#include "cli/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "cli/interrupt.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // equivalent also recognises links to the same file. If either path does not exist yet, the
  // resolved paths are compared instead.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& inputs)
    : path_(path), writing_path_(path) {
  if (path == "-") return;
  for (const std::string& input : inputs)
    if (!input.empty() && SameFile(path, input))
      throw std::runtime_error(path + ": the output would overwrite an input");
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw std::runtime_error(path + ": no such folder " + folder.string());
  if (fs::is_directory(target, error)) throw std::runtime_error(path + ": is a folder");
  if (access(folder.c_str(), W_OK) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  // In the target's own folder, so that the rename stays on one file system. The process id keeps
  // parallel runs apart.
  writing_path_ = (folder / ("." + target.filename().string() + ".part-" + std::to_string(getpid()))).string();
  SetFileToRemoveOnSecondInterrupt(writing_path_);
}

OutputFile::~OutputFile() {
  if (!committed_ && writing_path_ != "-") std::remove(writing_path_.c_str());
  SetFileToRemoveOnSecondInterrupt("");
}

void OutputFile::Write(const std::function<void(const std::string& path)>& write) {
  try {
    write(writing_path_);
  } catch (const Interrupted&) {
    throw;
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    for (size_t at = message.find(writing_path_); at != std::string::npos; at = message.find(writing_path_))
      message.replace(at, writing_path_.size(), path_);
    throw std::runtime_error(message);
  }
  if (path_ == "-") return;
  // An existing file at the target is replaced only here, so a failed run leaves it untouched.
  if (std::rename(writing_path_.c_str(), path_.c_str()) != 0)
    throw std::runtime_error(path_ + ": " + std::strerror(errno));
  committed_ = true;
}

}  // namespace cli
