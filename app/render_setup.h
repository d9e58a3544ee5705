// What a render of two cameras and a render of a conversation start from
// alike: the output's container, the format the pictures are handed
// through in, what smart rendering is asked, and the warnings of what the
// container cannot carry of the first camera's pictures.
#pragma once

#include <string>

#include "app/commands.h"
#include "copying/copy_request.h"
#include "copying/smart_render.h"
#include "frameserver/handed_format.h"
#include "output/media_writer.h"
#include "output/output_file.h"
#include "timeline/render_passes.h"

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

// Writes `clip` into `output`, the cameras' packets copied by `smart`
// where it can, else every frame encoded; then says what frames were asked
// off the cameras' plans, and with VARNELLO_PLAN_REPORT=1 how each camera's
// reads went against its plan (the tests' check that every frame was
// decoded ahead, and of how many pictures were decoded for them).
void WriteRender(IScriptEnvironment* env, const PClip& clip, output::OutputFile& output, copying::SmartRender& smart,
                 output::Container container, const output::WriterSettings& writer, bool show_progress,
                 const timeline::RenderPasses& passes);

// "wrote OUT (N frames, HH:MM:SS.mmm`details`)", then `sound` (its lines,
// each ending in a newline). As demo does, on standard output with smart
// rendering's summary, where standard output is not the video itself; a
// script reads them, so they are checked as the output was.
void TellWritten(const RenderOptions& options, const VideoInfo& vi, const std::string& details,
                 const std::string& sound, const copying::SmartRender& smart);

}  // namespace cli::app
