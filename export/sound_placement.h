// Where the control recording (a file of its own, the lavalier's) lies
// under the output, for the exports that count in whole output frames, and
// whether it is the program's sound.
#pragma once

#include <cstdint>
#include <optional>

#include "export/editor_project.h"

namespace cli::exports {

// The recording's stretch under the output, in output frames: from output
// frame `record_first` for `frames` frames, from `source_first` frames into
// the recording. Its start is rounded to the nearest frame, so that its
// sound is never more than half a frame off the pictures.
struct FramePlacement {
  int64_t record_first = 0;
  int64_t source_first = 0;
  int64_t frames = 0;
};

// The recording's length in output frames (rounded down).
int64_t SoundFrames(const MediaFile& sound, unsigned fps_numerator, unsigned fps_denominator);

// nullopt where the recording lies wholly before or after the output's
// `output_frames`.
std::optional<FramePlacement> PlaceOnFrames(const MediaFile& sound, int64_t output_frames, unsigned fps_numerator,
                                            unsigned fps_denominator);

// Whether the output's sound is the control recording's (the report's
// sound source "control", the control a file of its own): the cameras' own
// sound is then left off the program.
bool ProgramSoundIsControls(const EditorProject& project);

}  // namespace cli::exports
