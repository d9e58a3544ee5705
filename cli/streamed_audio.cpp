/*
 * Opens a sound with its damage, gap and read failure callbacks all feeding one list of worded
 * warnings, which is filled while the ControlSound is constructed and left alone afterwards.
 */
#include "cli/streamed_audio.h"

#include "cli/clock_time.h"
#include "cli/control_sound.h"
#include "cli/read_failure.h"
#include "cli/sound_gaps.h"

namespace cli {

std::unique_ptr<ControlSound> OpenStreamedSound(const std::string& path, int audio_track,
                                                std::optional<StreamTime> first_picture, bool mix_to_mono,
                                                std::vector<std::string>* warnings) {
  ControlSoundOptions options;
  options.chunks.audio_track = audio_track;
  options.chunks.mix_to_mono = mix_to_mono;
  options.first_picture = first_picture;
  options.count = true;  // the length, and every warning, before the first read
  // The callbacks keep their own copy of path but only a pointer to the caller's list, which must
  // not be null and must last until StopTelling.
  options.on_damage = [path, warnings](const TimeStretch& stretch) {
    warnings->push_back(DamagedSoundWarning(path, stretch));
  };
  options.on_gap = [path, warnings](const TimeStretch& gap) { warnings->push_back(SoundGapWarning(path, gap)); };
  options.on_read_failure = [path, warnings](double seconds, int error) {
    warnings->push_back(ReadFailureWarning(path, seconds, error));
  };
  // The options must be complete by now, since the counting that calls them happens inside this
  // constructor.
  auto sound = std::make_unique<ControlSound>(path, options);
  // Told while the length was counted; the reads that follow tell nothing new.
  sound->StopTelling();
  return sound;
}

std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch) {
  return path + ": damaged sound from " + ClockTime(stretch.start) + " to " + ClockTime(stretch.end) +
         " skipped; it is silent there";
}

}  // namespace cli
