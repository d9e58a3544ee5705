// Where one recording starts relative to another, found from their sound:
// the envelopes of the two are cross-correlated (libavutil's real FFT) and
// the best match must stand out from every other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clip.h"

namespace cli::timeline {

// The sound's envelope: the mean magnitude of each millisecond of a clip's
// mono 16-bit sound; with `most_seconds`, of its first that many seconds only.
std::vector<float> SoundEnvelope(IClip& sound, IScriptEnvironment* env, double most_seconds = 0);

struct SoundMatch {
  double offset = 0;      // seconds after the reference starts at which the other starts
  double score = 0;       // the normalised correlation there, up to 1
  double next_score = 0;  // the best more than a second away from it
  double next_offset = 0;  // where that lies
};

// How far from a start that the files' stamps give the sound is looked
// for: timecodes set by hand or drifting apart are off by seconds, not more.
constexpr double kStampedSearch = 10.0;  // seconds either way

// The best offset of `other` against `reference` (envelopes of 1 kHz), over
// offsets at which they share at least min(10 s, half the shorter); with
// `near`, only those within kStampedSearch of it.
SoundMatch MatchEnvelopes(const std::vector<float>& reference, const std::vector<float>& other,
                          std::optional<double> near = std::nullopt);

// Whether the match stands out clearly enough to be trusted.
bool StandsOut(const SoundMatch& match);

}  // namespace cli::timeline
