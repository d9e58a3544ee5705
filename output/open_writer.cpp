/*
 * Picks the writer class by container: YUV4MPEG2 needs just the frame format and picture tags,
 * while every other container shares the libavformat writer.
 */
#include "output/open_writer.h"

#include "output/libav_writer.h"
#include "output/y4m_writer.h"

namespace cli::output {

std::unique_ptr<MediaWriter> OpenWriter(OutputStream& out, Container container, const VideoInfo& vi,
                                        const WriterSettings& settings) {
  if (container == Container::kY4m) return std::make_unique<Y4mWriter>(out, vi, settings.native_format, settings.tags);
  return std::make_unique<LibavWriter>(out, container, vi, settings);
}

}  // namespace cli::output
