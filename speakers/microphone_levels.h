// A microphone's level at each output frame: the RMS of the frame's samples
// of its placed mono sound, in dBFS. Only the levels are kept: the sound is
// read in blocks of a second and let go.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "clip.h"

namespace cli::speakers {

// The sound's samples that the microphone's file covers on the output
// timeline, [from, to) at its rate: outside them it has no sound.
struct SoundCover {
  int64_t from = 0, to = 0;
};

// `sound`: the microphone's placed mono 16-bit sound (sample 0 at the
// output's first frame); `frames` output frames at fps_num/fps_den. A frame
// with no sample inside `cover` is speakers::kNoSoundDb, as is one of digital
// silence. `done`, where given, counts the frames measured.
std::vector<float> FrameLevels(IClip& sound, int frames, int64_t fps_num, int64_t fps_den, SoundCover cover,
                               IScriptEnvironment* env, std::atomic<int64_t>* done = nullptr);

}  // namespace cli::speakers
