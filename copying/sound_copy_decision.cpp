#include "copying/sound_copy_decision.h"

#include <cmath>

namespace cli::copying {

bool SoundCanBeCopied(const SoundCopyFacts& facts) {
  if (!facts.output_has_sound || !facts.track_found || !facts.sound_as_stored) return false;
  // The output's sound is clip1's from its first sample to its end only
  // where clip1 covers the output exactly.
  if (!facts.clip1_starts_output || facts.output_frames != facts.clip1_frames) return false;
  if (!(std::fabs(facts.first_sample_offset) <= kCopiedSoundStartTolerance)) return false;
  return facts.container_takes_codec && !facts.codec_asked_for && facts.sound_rate == facts.output_rate &&
         facts.sound_channels == facts.output_channels;
}

}  // namespace cli::copying
