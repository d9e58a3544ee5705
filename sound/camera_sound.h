// A camera's sound read straight through with libav instead of FFMS2: where
// FFMS2 cannot index it because some packets fail to decode, and where its
// timestamps skip a stretch, which FFMS2 would close up. It is read by the
// control's reader (sound/sound_reader.h), so that one rule places the sound
// of the output and of the control alike: the frames follow one another,
// and a frame that starts later than the sound before it ends goes at its
// time, the stretch skipped silent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock_time.h"  // the sound warnings give their times with ClockTime
#include "sound/sound_times.h"

namespace cli::sound {

class SoundReader;

// Track `audio_track` (from 1) of `path`, decoded through once for its
// length and its damage; sample 0 at `first_picture` (unset: at the first
// sound). What is found wrong is added to `warnings`, one line each, naming
// the file. Throws std::runtime_error naming the file, and naming a stretch
// without sound longer than `longest_gap` seconds (its pictures' length, no
// longer than the output; 0: any length).
std::unique_ptr<SoundReader> OpenCameraSound(const std::string& path, int audio_track,
                                             std::optional<StreamTime> first_picture, double longest_gap,
                                             bool mix_to_mono, std::vector<std::string>* warnings);

// A stretch that a sound's timestamps skip, in samples from sample 0 as
// the reader above places the sound: the sound before it ends at `from`,
// the next starts at `to`.
struct SoundSkip {
  int64_t from = 0;
  int64_t to = 0;
};

// The skips of track `audio_track` of `path`, placed as OpenCameraSound
// places the sound, found by decoding it through once; warnings and
// refusals as there.
std::vector<SoundSkip> SoundSkipsOf(const std::string& path, int audio_track, std::optional<StreamTime> first_picture,
                                    double longest_gap, std::vector<std::string>* warnings);

// The warning for a damaged stretch of a file's sound, naming the file.
std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch);

}  // namespace cli::sound
