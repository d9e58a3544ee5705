/*
 * Opens a file's sound through ControlSound with the whole length counted up front, so that
 * damage, gaps and read failures reach the caller's warning list before a sample is read. Two
 * functions share one set of options: one returns the reader, muted, for use; the other keeps just
 * the stretches that the timestamps skip and drops the reader.
 */
#include "media/streamed_audio.h"

#include "common/clock_time.h"
#include "media/control_sound.h"
#include "media/read_failure.h"
#include "media/sound_gaps.h"

namespace cli {

namespace {

ControlSoundOptions StreamedSoundOptions(const std::string& path, int audio_track,
                                         std::optional<StreamTime> first_picture, bool mix_to_mono,
                                         std::vector<std::string>* warnings) {
  ControlSoundOptions options;
  options.chunks.audio_track = audio_track;
  options.chunks.mix_to_mono = mix_to_mono;
  options.first_picture = first_picture;
  options.count = true;  // the length, and every warning, before the first read
  // The callbacks copy the path but hold the list by pointer, so the list must outlive the telling
  // and must not be null.
  options.on_damage = [path, warnings](const TimeStretch& stretch) {
    warnings->push_back(DamagedSoundWarning(path, stretch));
  };
  options.on_gap = [path, warnings](const TimeStretch& gap) { warnings->push_back(SoundGapWarning(path, gap)); };
  options.on_read_failure = [path, warnings](double seconds, int error) {
    warnings->push_back(ReadFailureWarning(path, seconds, error));
  };
  return options;
}

}  // namespace

std::unique_ptr<ControlSound> OpenStreamedSound(const std::string& path, int audio_track,
                                                std::optional<StreamTime> first_picture, bool mix_to_mono,
                                                std::vector<std::string>* warnings) {
  auto sound = std::make_unique<ControlSound>(
      path, StreamedSoundOptions(path, audio_track, first_picture, mix_to_mono, warnings));
  // Told while the length was counted; the reads that follow tell nothing new.
  sound->StopTelling();
  return sound;
}

std::vector<SoundSkip> SoundSkipsOf(const std::string& path, int audio_track, std::optional<StreamTime> first_picture,
                                    std::vector<std::string>* warnings) {
  // Mixed to one channel: the placement does not depend on the channels.
  ControlSoundOptions options = StreamedSoundOptions(path, audio_track, first_picture, true, warnings);
  std::vector<SoundSkip> skips;
  // Filled while the constructor below counts; no samples are read here. The list is declared
  // before the reader, so it outlives the callback's reference to it.
  options.on_skip = [&skips](int64_t from, int64_t to) { skips.push_back({from, to}); };
  ControlSound counted(path, options);
  return skips;
}

std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch) {
  return path + ": damaged sound from " + ClockTime(stretch.start) + " to " + ClockTime(stretch.end) +
         " skipped; it is silent there";
}

}  // namespace cli
