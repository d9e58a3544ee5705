/*
 * Maps between output paths, container values and the names libavformat knows them by, all from
 * one table. A path is matched by its lower-cased extension, while the two name lookups search the
 * same rows by container value, so a container added to the table serves both directions.
 */
#include "output/media_writer.h"

#include <stdexcept>

#include "common/lowercase.h"

namespace cli::output {
namespace {

struct ContainerNames {
  Container container;
  const char* extension;
  const char* libav_format;
  bool named_by_extension;  // NUT is only written to a pipe, on request
};

constexpr ContainerNames kContainers[] = {
    {Container::kMatroska, ".mkv", "matroska", true}, {Container::kMp4, ".mp4", "mp4", true},
    {Container::kMov, ".mov", "mov", true},           {Container::kWebm, ".webm", "webm", true},
    {Container::kY4m, ".y4m", "yuv4mpegpipe", true},  {Container::kNut, ".nut", "nut", false},
};

const ContainerNames& NamesOf(Container container) {
  for (const ContainerNames& names : kContainers)
    if (names.container == container) return names;
  // Every Container value has a row, so only a value outside the enumeration gets here and is
  // taken as Matroska.
  return kContainers[0];
}

}  // namespace

Container ContainerOf(const std::string& path) {
  if (path == "-") return Container::kY4m;
  const std::string extension = common::LowercaseExtension(path);  // .MKV too
  // NUT's row is skipped here, so "clip.nut" falls through to the throw although ExtensionOf can
  // still return ".nut".
  for (const ContainerNames& names : kContainers)
    if (names.named_by_extension && extension == names.extension) return names.container;
  throw std::invalid_argument(path +
                              ": the output must end in .mkv, .mp4, .mov, .webm or .y4m, or be - for standard output");
}

const char* ExtensionOf(Container container) { return NamesOf(container).extension; }

const char* LibavFormatName(Container container) { return NamesOf(container).libav_format; }

}  // namespace cli::output
