/*
 * Turns input that FFMS2 cannot handle into a std::runtime_error starting with the path and giving
 * the reason.
 */
#include "index/ffms_input_guards.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace cli::index {

void RequireRegularFile(const std::string& path) {
  struct stat found;
  // stat follows links, so a dangling link fails here, with errno's text.
  if (stat(path.c_str(), &found) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  if (!S_ISREG(found.st_mode))
    throw std::runtime_error(path +
                             ": is not a regular file (a pipe or a device cannot be indexed; save it to a file)");
}

void RequireIndexedFrames(const std::string& path, int frames) {
  // A count of 1 passes; 0 or below throws.
  if (frames <= 0)
    throw std::runtime_error(
        path + ": its video track has no frame to show (it holds no sample, or none inside its edit list)");
}

}  // namespace cli::index
