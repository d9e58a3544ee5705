// The writer that a container takes, chosen here so that the interface in
// media_writer.h knows none of them.
#pragma once

#include <memory>

#include "output/media_writer.h"

namespace cli::output {

// Opens a writer of vi's pictures (and its audio, if any) into `out`,
// borrowed: it must outlive the writer. Throws std::runtime_error naming the
// output, std::invalid_argument for settings that cannot go together.
std::unique_ptr<MediaWriter> OpenWriter(OutputStream& out, Container container, const VideoInfo& vi,
                                        const WriterSettings& settings);

}  // namespace cli::output
