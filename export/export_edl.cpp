// A CMX3600 edit list of the cut: record times on the output timeline from
// 00:00:00:00, source times in each camera's own, from its timecode track
// where it has one; drop-frame where that timecode is, at 29.97 and 59.94.
// The cameras' events are pictures alone; each recording lined up under the
// cut (a control recording of its own, a conversation's microphones) follows
// them, an audio event of its reel where it is in the program's sound and a
// comment otherwise, and a locator comment marks each switch.
#include <algorithm>
#include <cmath>

#include "export/editor_exports.h"
#include "export/sound_placement.h"
#include "probe/timecode_clock.h"

namespace cli::exports {
namespace {

// A recording as the list's sound: its own reel, its source time from its
// timecode (a Broadcast Wave file's time reference) or 00:00:00:00.
std::optional<EdlSound> RecordingSound(const EditorProject& project, const SoundRecording& recording,
                                       const std::string& reel, int timebase) {
  const SwitchReport& r = project.report;
  const MediaFile& file = recording.file;
  if (file.audio_channels <= 0) return std::nullopt;
  const int64_t frames = r.segments.empty() ? 0 : r.segments.back().last_frame + 1;
  const std::optional<FramePlacement> placed = PlaceOnFrames(file, frames, r.fps_numerator, r.fps_denominator);
  if (!placed) return std::nullopt;
  EdlSound sound;
  sound.reel = reel;
  sound.file_name = file.name;
  sound.channels = static_cast<int>(recording.UsedChannels().size());
  sound.source_first =
      TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator)) + placed->source_first;
  sound.drop_frame = file.timecode && probe::CountsDropFrame(*file.timecode, {r.fps_numerator, r.fps_denominator});
  sound.record_first = placed->record_first;
  sound.frames = placed->frames;
  sound.in_program = recording.in_program;
  return sound;
}

}  // namespace

std::string FormatEdl(const EditorProject& project) {
  const SwitchReport& r = project.report;
  const int timebase = r.fps_denominator == 0
                           ? 25
                           : std::max(1, static_cast<int>(std::lround(static_cast<double>(r.fps_numerator) /
                                                                      r.fps_denominator)));
  // Counted at the list's rate: a camera's timecode is drop-frame there where
  // it is its own and the list's rate has a drop-frame numbering.
  const probe::Fraction rate{r.fps_numerator, r.fps_denominator};
  auto drop_frame = [&](const MediaFile& file) {
    return file.timecode && probe::CountsDropFrame(*file.timecode, rate);
  };
  // A conversation's reels are CAM1.. and MIC1..; two cameras' CLIP1,
  // CLIP2 and CONTROL.
  const bool conversation = !project.cameras.empty();
  std::vector<EdlSound> sounds;
  const std::vector<SoundRecording> recordings = Recordings(project);
  for (size_t n = 0; n < recordings.size(); ++n)
    if (std::optional<EdlSound> sound =
            RecordingSound(project, recordings[n], conversation ? "MIC" + std::to_string(n + 1) : "CONTROL", timebase))
      sounds.push_back(*sound);
  std::vector<EdlReel> reels;
  for (size_t n = 0; conversation && n < project.cameras.size(); ++n)
    reels.push_back({"CAM" + std::to_string(n + 1), project.cameras[n].path});
  // The record times count as the output does, which keeps clip1's timecode.
  return FormatEdl(
      r, drop_frame(project.clip1),
      [&](const Stretch& s) {
        const MediaFile& file = AngleOf(project, s.source);
        // Before the file starts: its first frame, the nearest a source time can come.
        const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, r.fps_numerator, r.fps_denominator), 0);
        return EdlSource{TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator)) + in,
                         drop_frame(file)};
      },
      sounds, reels);
}

const ExportFormat kEdlExport = {"edl", {".edl"}, "CMX3600", nullptr, FormatEdl};

}  // namespace cli::exports
