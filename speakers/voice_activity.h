// One microphone's voice: the room's noise as it hears it, the frames where
// a voice rises above that noise (with hysteresis), and the short gaps
// between words bridged so that a sentence is one stretch.
#pragma once

#include <vector>

namespace cli::speakers {

// A level a microphone measured: above speakers::kNoSoundDb.
bool Measured(float level_db);

// The level under which a tenth of the measured frames lie: the room's
// noise between words and sentences. kNoSoundDb where nothing is measured.
double NoiseFloor(const std::vector<float>& levels);

// The value under which `share` (0..1) of `values` lie (the nearest rank);
// `values` is reordered. kNoSoundDb for none.
double Percentile(std::vector<float>& values, double share);

// Where a voice is heard: from a frame `on_db` or more above the floor
// until one under `on_db - hysteresis_db` above it. Frames not measured are
// not heard; none is heard where nothing was measured.
std::vector<bool> HeardVoice(const std::vector<float>& levels, double floor_db, double on_db, double hysteresis_db);

// Fills the gaps between two stretches that are shorter than `frames`.
void BridgeGaps(std::vector<bool>& on, int frames);

// Drops the stretches shorter than `frames` (a click, a breath).
void DropBlips(std::vector<bool>& on, int frames);

}  // namespace cli::speakers
