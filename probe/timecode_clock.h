// Timecodes as times: where a file's timecode puts its first picture in the
// day, how far apart two files' timecodes put them, and the timecode of a
// picture some time after a file's first one.
#pragma once

#include <string>

#include "probe/file_timecode.h"
#include "probe/frame_times.h"

namespace cli::probe {

// The frames a second that a timecode counts at a picture rate: 25 at 25
// fps, 30 at 29.97, 60 at 59.94.
int TimecodeBase(Fraction rate);

// Seconds since midnight at which the picture that `timecode` stands for was
// taken, as its label reads (its frames a fraction of a second at the
// timecode's base for `rate`): drop-frame labels keep to the clock.
double SecondsOfDay(const FileTimecode& timecode, Fraction rate);

// Seconds after the first file's picture at which the second's was taken,
// by their timecodes (each counted at its own file's rate): at one rate the
// frames between the two at that rate; across midnight, the nearer way.
double TimecodeDifference(const FileTimecode& first, Fraction first_rate, const FileTimecode& second,
                          Fraction second_rate);

// "HH:MM:SS:FF", or "HH:MM:SS;FF" drop-frame.
std::string TimecodeText(const FileTimecode& timecode);

// Whether frames counted from `timecode` at the picture rate `rate` are
// numbered drop-frame: where it is, and the rate is 29.97 or 59.94 (no
// other rate has a drop-frame numbering).
bool CountsDropFrame(const FileTimecode& timecode, Fraction rate);

// The timecode of the frame `frame` frames after midnight at `timebase`
// frames a second (30 for 29.97), wrapped at midnight: "01:00:00:00", or
// drop-frame, its numbers skipped, "01:00:00;00" (at a timebase of 30 or 60).
std::string TimecodeOfFrame(int64_t frame, int timebase, bool drop_frame);

// The timecode of the picture `seconds` after the one that `timecode`
// stands for (counted at `rate`), counted at `output_rate`: drop-frame where
// `timecode` is and `output_rate` is 29.97 or 59.94, wrapped at midnight.
// Empty where `output_rate` takes no timecode.
std::string TimecodeAfter(const FileTimecode& timecode, Fraction rate, double seconds, Fraction output_rate);

}  // namespace cli::probe
