// The control's quiet stretches, found by the filter's own rules: each run of
// frames at or below plevel, with the switch it made where it was long
// enough to be a pause. They say why a cut falls where it does, and why a
// quiet moment that looks like a pause made none.
#pragma once

#include <functional>
#include <vector>

#include "analysis/control_levels.h"

namespace cli::analysis {

// The filter's rules at the output's frame rate.
struct PauseRules {
  double psec = 2;        // as given (the filter's default where not)
  int pause_frames = 50;  // psec in whole frames, as the filter takes it: a run of more quiet frames is a pause
  int plevel = 2;         // as given to the filter: levels at or below it are quiet
  int switchat = 5;       // tenths of the run after the last loud frame
};

// The rules of that tuning at fps_numerator / fps_denominator, pause_frames
// worked out by the filter's own sizing.
PauseRules PauseRulesAt(double psec, int plevel, int switchat, unsigned fps_numerator, unsigned fps_denominator);

// Each frame of `levels` from frame 1 through the filter's pause latch, in
// order, frames at -1 (never measured) left out, as the filter's scan sees
// them: `frame(n, last_loud, switch_point)`, where last_loud is the latest
// loud frame (n itself where n is loud) and switch_point the switch that
// frame n made (-1: none).
void WalkPauseLatch(const std::vector<int>& levels, const PauseRules& rules,
                    const std::function<void(int frame, int last_loud, int switch_point)>& frame);

// Quiet stretches too short to be pauses are listed from this length on, so
// that the gaps between words and syllables are left out: a quarter of
// psec, and at least 0.2 s.
constexpr double kLeastListedShareOfPsec = 0.25;
constexpr double kLeastListedSeconds = 0.2;

struct QuietStretch {
  int first_frame = 0;                        // the first quiet frame
  int end_frame = 0;                          // one past the last
  double start_seconds = 0, end_seconds = 0;  // the first frame's start, the last one's end
  // The mean amplitude in dBFS of its loudest frame and over all of it (at
  // gain 1, whatever level the filter measured); minus infinity for digital
  // silence, NaN where none of its frames' amplitude was measured.
  double loudest_dbfs = 0, mean_dbfs = 0;
  int switch_frame = -1;        // the switch it made as a pause; -1 where it was too short
  double short_by_seconds = 0;  // too short: how much more quiet would have made it a pause; 0 for a pause

  bool made_switch() const { return switch_frame >= 0; }
  double seconds() const { return end_seconds - start_seconds; }
};

struct QuietStretches {
  PauseRules rules;
  int least_listed_frames = 1;            // the shortest of short_quiet
  std::vector<QuietStretch> pauses;       // each with its switch, in order
  std::vector<QuietStretch> short_quiet;  // too short to be pauses, at least least_listed_frames long, in order
};

// Every quiet stretch of the measured control, the levels replayed through
// the filter's pause latch, so that the switches are the filter's, frame for
// frame. Frame 0, which the filter never measures, stands as loud; frames
// left unmeasured (where the filter's scan of the control stopped) are left
// out, so that a stretch ends with the last frame measured.
QuietStretches FindQuietStretches(const ControlLevels& measured, const PauseRules& rules, unsigned fps_numerator,
                                  unsigned fps_denominator);

}  // namespace cli::analysis
