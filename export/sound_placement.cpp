/*
 * Converts a recording's start and length into whole output frames and clips them to the output.
 * PlaceOnFrames rounds the start, takes the length from SoundFrames and keeps the overlap.
 * Products are formed in 128 bits, so that large sample counts do not overflow.
 */
#include "export/sound_placement.h"

#include <algorithm>

namespace cli::exports {
namespace {

// Nearest integer of a / b for b > 0, halves away from zero.
int64_t RoundedDivision(__int128 a, __int128 b) {
  // Integer division truncates toward zero, so half of b is first added away from zero: -5 / 2
  // becomes -6 / 2 = -3.
  const __int128 q = (a < 0 ? a - b / 2 : a + b / 2) / b;
  return static_cast<int64_t>(q);
}

}  // namespace

int64_t SoundFrames(const MediaFile& sound, unsigned fps_numerator, unsigned fps_denominator) {
  if (sound.audio_rate <= 0 || fps_denominator == 0) return 0;
  return static_cast<int64_t>(static_cast<__int128>(sound.audio_samples) * fps_numerator /
                              (static_cast<__int128>(sound.audio_rate) * fps_denominator));
}

std::optional<FramePlacement> PlaceOnFrames(const MediaFile& sound, int64_t output_frames, unsigned fps_numerator,
                                            unsigned fps_denominator) {
  if (sound.start.den == 0 || fps_denominator == 0) return std::nullopt;
  __int128 num = static_cast<__int128>(sound.start.num) * fps_numerator;
  __int128 den = static_cast<__int128>(sound.start.den) * fps_denominator;
  // RoundedDivision needs a positive divisor, so the sign moves to the numerator.
  if (den < 0) num = -num, den = -den;
  const int64_t offset = RoundedDivision(num, den);  // the recording's first frame, on the output
  FramePlacement placement;
  placement.record_first = std::max<int64_t>(offset, 0);
  // A recording that starts before the output loses its head: offset -50, 250 frames long, under
  // 1000 output frames gives record_first 0, source_first 50 and 200 frames.
  placement.source_first = placement.record_first - offset;
  const int64_t end = std::min(output_frames, offset + SoundFrames(sound, fps_numerator, fps_denominator));
  placement.frames = end - placement.record_first;
  if (placement.frames <= 0) return std::nullopt;
  return placement;
}

bool ProgramSoundIsControls(const EditorProject& project) {
  return project.control && project.control->audio_channels > 0 && project.report.sound_source == "control";
}

}  // namespace cli::exports
