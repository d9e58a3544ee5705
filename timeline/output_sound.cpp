/*
 * Settles whose sound the output carries and fits that sound to the output's length. The choice
 * between clip1 and the control is made from the options alone; the opened file then goes to
 * PlaceOutputSound, which takes it over and hands back a clip on the output's timeline.
 * OutputSoundOf describes the same choice from the inputs, without opening anything.
 */
#include "timeline/output_sound.h"

#include <stdexcept>

#include "frameserver/audio_dub_clip.h"
#include "generated/synthetic_clip.h"
#include "pictures/ffms_clip.h"
#include "timeline/timeline_clip.h"

namespace cli::timeline {

bool OutputSoundIsControls(const InputOptions& options) {
  // The default for every value of `sound` except the two tested below.
  const bool own_file =
      !options.control.empty() && options.control != options.clip1 && options.control != options.clip2;
  if (options.sound == "clip1") return false;
  if (options.sound == "control") {
    if (options.control.empty())
      throw std::invalid_argument(
          "--sound control: give the control's file with -c (without it the control "
          "is clip1's own sound)");
    return options.control != options.clip1;
  }
  return own_file;
}

std::unique_ptr<pictures::CameraFile> OpenOutputSound(const std::string& path) {
  pictures::SourceOptions source;
  source.pixel_type = CS_YV12;  // its pictures, if any, are only described
  source.read_audio = true;
  source.audio_track = 1;
  source.keep_sample_depth = true;
  auto sound = std::make_unique<pictures::FfmsClip>(path, source);
  if (!sound->GetVideoInfo().HasAudio()) throw std::runtime_error(path + ": has no audio track");
  return sound;
}

OutputSoundSource OutputSoundOf(const Inputs& inputs) {
  // Index 0 is clip1 and 2 the control, in `paths` and `starts` alike.
  const int file = inputs.sound_of_control ? 2 : 0;
  const probe::Fraction start = inputs.starts[file];
  return {inputs.sound_of_control ? "control" : "clip1", inputs.paths[file],
          static_cast<double>(start.num) / static_cast<double>(start.den)};
}

PClip PlaceOutputSound(std::unique_ptr<pictures::CameraFile> sound, const VideoInfo& output, probe::Fraction start) {
  // Copied before release() empties `sound`: from then on the file is held as a plain PClip, which
  // has no frame_times().
  const probe::FrameTimes times = sound->frame_times();
  PClip file(sound.release());
  // A recording of sound alone is counted in the output's frames as a
  // script would count it: under a blank video of the output's.
  if (!file->GetVideoInfo().HasVideo()) {
    VideoInfo blank = output;
    // A rate of 0 means no audio, so the blank clip brings only pictures to the dub.
    blank.audio_samples_per_second = 0;
    file = new frameserver::AudioDubClip(new generated::SyntheticClip(blank, 0), file);
  }
  auto* placed = new TimelineClip(file, times, {output.fps_numerator, output.fps_denominator}, start);
  // Holds a reference before the calls below, so the clip is freed if one of them throws.
  PClip held(placed);
  placed->PadTo(output.num_frames);
  placed->Trim(output.num_frames);
  return held;
}

}  // namespace cli::timeline
