// The control as the filter reads it: the sound of the control file through
// SoundReader, made mono of the channels that carry the sound
// (sound/channel_choice.h), with the pictures' description of the
// file it is in (none for a file of sound alone). Its pictures are never
// decoded: the filter reads only the control's sound.
#pragma once

#include <memory>
#include <string>

#include "pictures/described_file.h"
#include "sound/sound_reader.h"
#include "timeline/input_names.h"

namespace cli::timeline {

class ControlClip : public pictures::DescribedFile {
 public:
  // `pictures` gives the video part of the description (no video: width 0).
  ControlClip(const std::string& path, const VideoInfo& pictures, probe::FrameTimes times,
              std::unique_ptr<sound::SoundReader> sound);

  const std::string& path() const override { return path_; }
  const probe::FrameTimes& frame_times() const override { return times_; }

  // Refused: the control's pictures are not read.
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  // The output's length, once known: a stretch without sound longer than
  // that is refused (broken timestamps, not a pause), and the gaps found so
  // far are told. Before the first read.
  void RefuseGapsLongerThan(double output_seconds) { sound_->RefuseGapsLongerThan(output_seconds); }
  // How its channels made the mono control, once read (SoundReader::channel_choice).
  std::optional<sound::ChannelChoice> channel_choice() const { return sound_->channel_choice(); }

 private:
  std::string path_;
  probe::FrameTimes times_;
  std::unique_ptr<sound::SoundReader> sound_;
};

// Opens the control's sound: track `audio_track` (from 1) of `path`, placed
// after the first picture where `pictures` is given (a file with video), its
// damage told as warnings, the channels taken as `channels` asks (told in
// a line on standard error). `exact_length` decodes it through once first.
// With neither, the first picture follows by SoundReader::SetFirstPicture
// (clip1's own sound, opened while clip1 is indexed). The sound is kept
// once decoded, up to sound::kKeptSoundValues, for the passes over the
// control that read it again (unless `keep_decoded` is false: a control
// read through once keeps only the start that the placement check reads,
// timeline/placement_check.h, for that one pass to read again). Its gaps are told once the output's length is
// given (ControlClip::RefuseGapsLongerThan). The channels taken are said
// in a line, "control: ..." or as `names` names the control.
std::unique_ptr<sound::SoundReader> OpenControlSound(const std::string& path, int audio_track,
                                                     std::optional<sound::StreamTime> first_picture, bool exact_length,
                                                     const sound::ChannelRequest& channels = {},
                                                     bool keep_decoded = true, const InputNames& names = InputNames());

}  // namespace cli::timeline
