// What a render asks of smart rendering: where it writes, how it encodes,
// and the inputs as the command line gave them.
#pragma once

#include <string>

#include "output/media_writer.h"
#include "timeline/inputs.h"

namespace cli::copying {

struct CopyRequest {
  std::string output;  // the output's path; "-" for a pipe, which is never copied into
  output::WriterSettings writer;
  timeline::InputOptions inputs;
  bool reencode = false;     // --reencode: encode every frame
  bool audio_given = false;  // --audio names the sound's codec: clip1's sound is never copied
};

}  // namespace cli::copying
