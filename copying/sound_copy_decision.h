// Whether a smart render copies the output's sound packets (clip1's, or
// the control recording's) as they are instead of decoding and encoding
// them again: the decision alone, from plain facts about the output and
// that sound. The facts are named for clip1's; the control's fill them alike.
#pragma once

#include <cstdint>

namespace cli::copying {

// How far the sound's first sample may lie from clip1's first picture for
// the copy to start with the output, in seconds.
inline constexpr double kCopiedSoundStartTolerance = 0.001;

struct SoundCopyFacts {
  bool output_has_sound = false;
  // clip1's file has the sound track the render reads (--audio-track), as packets.
  bool track_found = false;
  // clip1 starts at the output's time 0 (Inputs::starts[0] is 0): no
  // --offset, --sync or --trim moves it.
  bool clip1_starts_output = false;
  int64_t output_frames = 0;
  // clip1's file's, as stored; for the control's sound, the output's
  // frames where the recording reaches the output's end, else 0.
  int64_t clip1_frames = 0;
  // clip1's sound is read as its packets decode (Inputs::clip1_sound_as_stored).
  bool sound_as_stored = false;
  // The sound's first sample (its first packet's time and the samples its
  // decoder skips) less clip1's first picture's time, in seconds.
  double first_sample_offset = 0;
  // The output's container takes the sound's codec (ContainerTakesSound).
  bool container_takes_codec = false;
  // The output's sound codec is asked for (--audio): it is encoded in that one.
  bool codec_asked_for = false;
  int sound_rate = 0, output_rate = 0;
  int sound_channels = 0, output_channels = 0;
};

// True where every fact says that the output's sound is clip1's file's
// sound unchanged: the same track, from the same first sample, at the same
// rate and channels, over clip1's whole length, in a container that takes it.
bool SoundCanBeCopied(const SoundCopyFacts& facts);

}  // namespace cli::copying
