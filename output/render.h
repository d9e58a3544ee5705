// Asks a clip for every frame in order and writes pictures and sound.
#pragma once

#include "clip.h"
#include "output/media_writer.h"
#include "output/output_stream.h"

namespace cli::output {

// Writes `clip` into `out`; the audio of frame n is the clip's samples from
// the start of frame n to the start of frame n + 1.
void Render(IScriptEnvironment* env, const PClip& clip, OutputStream& out, Container container,
            const WriterSettings& settings, bool show_progress);

}  // namespace cli::output
