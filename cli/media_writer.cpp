/*
 * Chooses the output container from the path alone, ignoring the extension's case and never
 * touching the file system.
 */
#include "cli/media_writer.h"

#include <cctype>
#include <stdexcept>


namespace cli {

Container ContainerOf(const std::string& path) {
  if (path == "-") return Container::kY4m;
  const auto dot = path.rfind('.');
  // The dot is kept in the extension. A path without one gives an empty string, matches nothing
  // below and ends in the exception.
  std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // .MKV too
  if (extension == ".mkv") return Container::kMatroska;
  if (extension == ".mp4") return Container::kMp4;
  if (extension == ".y4m") return Container::kY4m;
  if (extension == ".mov") return Container::kMov;
  if (extension == ".webm") return Container::kWebm;
  throw std::invalid_argument(path +
                              ": the output must end in .mkv, .mp4, .mov, .webm or .y4m, or be - for standard output");
}

}  // namespace cli
