// What a render of two cameras and a render of a conversation start from
// alike: the output's container, the format the pictures are handed
// through in, what smart rendering is asked, and the warnings of what the
// container cannot carry of the first camera's pictures.
#pragma once

#include <string>

#include "app/commands.h"
#include "copying/copy_request.h"
#include "frameserver/handed_format.h"
#include "output/media_writer.h"

namespace cli::app {

// A file's extension names its container; a pipe's is --container's.
output::Container ContainerFor(const RenderOptions& options);

// The format the cameras' pictures are handed through in: `first_camera`'s
// own where the encoder takes it, unless --pixel-type names the output's.
// Says in one line what of its chroma or depth the encoder cannot hold.
frameserver::HandedFormat OutputPictureFormat(const RenderOptions& options, output::Container container,
                                              const std::string& first_camera);

// What smart rendering is asked: the render's output, encoder and inputs.
copying::CopyRequest CopyRequestOf(const RenderOptions& options);

// A warning for each of the first camera's tags (`writer.tags`: its
// rotation, its field order) that the container does not carry.
void WarnOfTagsLost(const RenderOptions& options, output::Container container, const output::WriterSettings& writer);

}  // namespace cli::app
