// What render says of the output's sound: which file's it is and how it
// was written, and where a recording's LPCM had to become a lossy codec.
#pragma once

#include <string>

#include "output/media_writer.h"
#include "timeline/inputs.h"

namespace cli::app {

// Whether sound track `audio_track` (from 1) of `path` is LPCM.
bool SoundIsLpcm(const std::string& path, int audio_track);

// "sound: control lav.wav from -1.500 s, encoded as pcm_s24le" (or ",
// copied"): the line render prints after "wrote ...".
std::string SoundLine(const timeline::Inputs& inputs, bool copied, const std::string& encoder);

// "varnello: lav.wav: its LPCM sound is turned into AAC in out.mp4 (.mkv
// keeps it lossless)" where `encoder` is lossy; "" otherwise.
std::string LpcmTurnedNote(const std::string& sound_path, const std::string& output, const std::string& encoder);

}  // namespace cli::app
