// Whether the threshold sits inside the speech: where it lies within a few
// dB of the speech's own level, the quieter words count as quiet and the
// filter switches between words, not at pauses.
//
// The rule, from the control's mean amplitude (at gain 1) and its levels as
// the filter measured them: a pause is a run of quiet frames longer than
// the pause length (each gives one switch, as the filter's latch does); the
// speech's level is the median amplitude of the loud frames.
// A switch falls between words when the median amplitude of its pause is
// within kBetweenWordsDb of the speech's level and kAutoMarginDb or more
// above the noise floor: a real pause sits at the room's noise, however
// near the voice that is. The warning is given where the
// threshold is within kSpeechMarginDb of the speech's level, or where at
// least two switches, and a quarter of them, fall between words.
#pragma once

#include <string>

#include "analysis/control_levels.h"
#include "analysis/threshold.h"

namespace cli::analysis {

constexpr double kSpeechMarginDb = 4;
constexpr double kBetweenWordsDb = 12;

// The warning, with what to try; "" where the threshold sits clear of the
// speech, or where no frame is loud or no pause is found.
std::string InSpeechWarning(const ControlLevels& measured, const Threshold& threshold, int pause_frames);

}  // namespace cli::analysis
