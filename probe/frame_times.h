// A file's pictures' times, as fractions of a second: read from its
// timestamps, how their durations run, and how long they last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli::probe {

// A rate or a time as a fraction: num / den.
struct Fraction {
  int64_t num = 0;
  int64_t den = 1;
};

// The longest that a file's pictures may last, in seconds (over 11 days):
// the timeline's arithmetic holds every time up to there.
constexpr int64_t kMostTimelineSeconds = 1000000;

// Parses "N/D" or "N" (a positive rate); throws std::invalid_argument.
Fraction ParseRate(const std::string& text);

// The times of a file's pictures, counted from its first one.
struct FrameTimes {
  std::vector<int64_t> starts;  // each frame's start in ticks, in display order; the first is 0
  int64_t end = 0;              // when the last frame ends, in ticks
  Fraction tick{1, 1000};       // seconds per tick
  // Stored times are rounded to the tick: a frame counts as on screen this
  // many ticks (as a fraction) before its stored start.
  Fraction tolerance{0, 1};
};

// From the stored presentation times, in display order, and the seconds per
// tick; the last frame lasts as long as the one before it (one frame period
// where pictures of a steady rate are missing before it: LastPictureTicks),
// or 1/fps alone.
// Throws std::range_error with a line where the tick is not a positive
// fraction (of at most 2^42 either way) or the pictures span more than
// kMostTimelineSeconds.
FrameTimes FrameTimesOf(const std::vector<int64_t>& stored, Fraction tick, Fraction nominal_fps);

// How the frame durations of a file run.
struct FrameRhythm {
  bool variable = false;
  double shortest_ms = 0, longest_ms = 0;
  Fraction rate;  // constant: the nominal rate; variable: of the most common duration
};

// Whether the durations vary by more than the rounding of the times, other
// than where a few pictures of a steady rate are missing (SpacingOf).
FrameRhythm RhythmOf(const FrameTimes& times, Fraction nominal_fps);

// The seconds from the first frame's start to the last one's end: exact
// where the fraction's denominator is at most a million, else to the
// nearest microsecond, so that callers may scale it by an offset in
// microseconds. Throws std::range_error beyond kMostTimelineSeconds.
Fraction Duration(const FrameTimes& times);

}  // namespace cli::probe
