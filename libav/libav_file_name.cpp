/*
 * Decides by the first character alone; an empty path stays empty, since "./" would name the
 * current directory.
 */
#include "libav/libav_file_name.h"

namespace cli::libav {

std::string LibavFileName(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

}  // namespace cli::libav
