/*
 * Sets up the control's SoundReader for a camera's track, so that the sound and the list of its
 * skipped stretches come from one placement. A shared helper fills the options, and the reader
 * decodes the track through while it is constructed, adding to the caller's warnings as it goes.
 * One entry point then quiets the reader and hands it over; the other keeps just the skips it
 * reported.
 */
#include "sound/camera_sound.h"

#include "common/clock_time.h"
#include "libav/read_failure.h"
#include "sound/sound_gaps.h"
#include "sound/sound_reader.h"

namespace cli::sound {

namespace {

SoundReaderOptions StreamedSoundOptions(const std::string& path, int audio_track,
                                        std::optional<StreamTime> first_picture, double longest_gap, bool mix_to_mono,
                                        std::vector<std::string>* warnings) {
  SoundReaderOptions options;
  options.chunks.audio_track = audio_track;
  options.chunks.mix_to_mono = mix_to_mono;
  options.first_picture = first_picture;
  options.longest_gap = longest_gap;
  options.count = true;  // the length, and every warning, before the first read
  // The callbacks outlive this call inside the options, so each holds its own copy of the path.
  // The warnings vector is held by pointer: it must not be null and must still exist whenever one
  // of them runs.
  options.on_damage = [path, warnings](const TimeStretch& stretch) {
    warnings->push_back(DamagedSoundWarning(path, stretch));
  };
  options.on_gap = [path, warnings](const TimeStretch& gap) { warnings->push_back(SoundGapWarning(path, gap)); };
  options.on_read_failure = [path, warnings](double seconds, int error) {
    warnings->push_back(libav::ReadFailureWarning(path, seconds, error));
  };
  return options;
}

}  // namespace

std::unique_ptr<SoundReader> OpenCameraSound(const std::string& path, int audio_track,
                                             std::optional<StreamTime> first_picture, double longest_gap,
                                             bool mix_to_mono, std::vector<std::string>* warnings) {
  auto sound = std::make_unique<SoundReader>(
      path, StreamedSoundOptions(path, audio_track, first_picture, longest_gap, mix_to_mono, warnings));
  // Told while the length was counted; the reads that follow tell nothing new.
  sound->StopTelling();
  return sound;
}

std::vector<SoundSkip> SoundSkipsOf(const std::string& path, int audio_track, std::optional<StreamTime> first_picture,
                                    double longest_gap, std::vector<std::string>* warnings) {
  // Mixed to one channel: the placement does not depend on the channels.
  SoundReaderOptions options = StreamedSoundOptions(path, audio_track, first_picture, longest_gap, true, warnings);
  std::vector<SoundSkip> skips;
  // Has to be set before the reader is constructed, as the counting pass reports from there. The
  // list is captured by reference and declared before the reader, so it outlives it.
  options.on_skip = [&skips](int64_t from, int64_t to) { skips.push_back({from, to}); };
  SoundReader counted(path, options);
  return skips;
}

std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch) {
  return path + ": damaged sound from " + common::ClockTime(stretch.start) + " to " + common::ClockTime(stretch.end) +
         " skipped; it is silent there";
}

}  // namespace cli::sound
