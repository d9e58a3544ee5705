// Lining the inputs up on one output timeline: where each file starts
// relative to clip1, and which stretch of time the output covers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "clip.h"
#include "probe/frame_times.h"
#include "timeline/inputs.h"

namespace cli::pictures {
class DescribedFile;
}  // namespace cli::pictures

namespace cli::timeline {

enum class Coverage {
  kOwnLengths,  // each input as long as it is (a frame or two short: padded); the filter refuses lengths that differ
  kShared,      // the time that every input covers (--trim)
  kClip1,       // clip1's whole length, black and silence where another input has nothing (--pad)
};

struct LineUp {
  probe::Fraction fps;           // the output's rate
  double clip2_start = 0;        // seconds after clip1's start; negative: before
  double control_start = 0;
  bool control_is_placed = false;  // the control's start was given or found
  // The starts that the files' stamps give (timecodes, time references):
  // the sound is matched around them.
  std::optional<double> clip2_stamped, control_stamped;
  Coverage coverage = Coverage::kOwnLengths;
  // A control's sound that ends less than this before the output does
  // cannot make a pause there (--psec): the rest is taken as silence.
  double shortest_pause = 0;
  // The control's sound may cover less of the output: silence there, not said (InputOptions::control_may_end).
  bool control_may_end = false;
  // The starts found are said on standard error (InputOptions::tell_placing).
  bool tell_placing = true;
  // A start not found is to be given by hand (InputOptions::offsets_by_hand).
  bool offsets_by_hand = true;
};

// Finds where clip2 and the control start from their sound (mono clips,
// borrowed), against clip1's; prints each start with its score on standard
// error, unless LineUp::tell_placing is false. `control` is null when the control is clip1 itself. A start that
// the stamps gave is looked for near them. Throws
// std::runtime_error naming the files when no match stands out.
void LineUpBySound(LineUp& line_up, IScriptEnvironment* env, IClip& clip1, IClip& clip2, IClip* control,
                   const std::string (&paths)[3]);

// Places clip1, clip2 and the control (in this order) on the timeline;
// takes the clips. A control without video gets a blank video of the
// output's length and rate.
Inputs PlaceInputs(std::unique_ptr<pictures::DescribedFile> (&clips)[3], const LineUp& line_up);

}  // namespace cli::timeline
