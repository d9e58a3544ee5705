#include "cli/media_writer.h"

#include <stdexcept>

#include "cli/libav_writer.h"
#include "cli/y4m_writer.h"

namespace cli {

Container ContainerOf(const std::string& path) {
  if (path == "-") return Container::kY4m;
  const auto dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  if (extension == ".mkv") return Container::kMatroska;
  if (extension == ".mp4") return Container::kMp4;
  if (extension == ".y4m") return Container::kY4m;
  throw std::invalid_argument(path + ": the output must end in .mkv, .mp4 or .y4m, or be - for standard output");
}

std::unique_ptr<MediaWriter> OpenWriter(OutputStream& out, Container container, const VideoInfo& vi,
                                        const WriterSettings& settings) {
  if (container == Container::kY4m) return std::make_unique<Y4mWriter>(out, vi);
  return std::make_unique<LibavWriter>(out, container, vi, settings);
}

}  // namespace cli
