// The starts in use checked by the sound, without --sync: the first minute
// of clip2's and of the control's sound matched against clip1's. Where the
// sound clearly matches elsewhere than the start used (given, from the
// timecodes, or none at all), one warning line says where, and what to give.
#pragma once

#include <optional>
#include <string>

#include "clip.h"
#include "sound/sound_times.h"
#include "timeline/line_up.h"

namespace cli::timeline {

// How much of the start of each sound is matched: a start further off than
// this is not found (the matcher wants 10 s shared, as --sync does).
constexpr double kCheckedSeconds = 60;

// What the sound says: the starts, in seconds after clip1, that it clearly
// gives where they differ from those in use by more than a frame.
struct SoundAdvice {
  std::optional<double> clip2_start, control_start;
  // "--offset2 3.2 or --sync", for the filter's refusal of clips of
  // different lengths; empty where the sound has nothing to say.
  std::string Options() const;
};

// The start of a file's sound as this check reads it: track `audio_track`
// (from 1) mixed to mono, placed after `first_picture` where given; null
// where the file has no such sound or it cannot be read.
PClip OpenStartOfSound(const std::string& path, int audio_track, std::optional<sound::StreamTime> first_picture);

// Compares clip2's and the control's sound (either null where there is
// none; the control's null also where it is clip1's own) with clip1's, and
// prints a warning line for each that the sound places clearly elsewhere.
SoundAdvice CheckStartsBySound(const LineUp& line_up, IScriptEnvironment* env, IClip& clip1, IClip* clip2,
                               IClip* control);

}  // namespace cli::timeline
