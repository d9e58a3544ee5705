// A CMX3600 edit list of the cut: record times on the output timeline from
// 00:00:00:00, source times in each camera's own, from its timecode track
// where it has one; drop-frame where that timecode is, at 29.97 and 59.94.
// The cameras' events are pictures alone; a control recording of its own
// that is the output's sound follows them as an audio event of its reel, and
// a locator comment marks each switch.
#include <algorithm>
#include <cmath>

#include "export/editor_exports.h"
#include "export/sound_placement.h"
#include "probe/timecode_clock.h"

namespace cli::exports {
namespace {

// The control recording as the list's sound: its own reel, its source time
// from its timecode (a Broadcast Wave file's time reference) or 00:00:00:00.
std::optional<EdlSound> ControlSound(const EditorProject& project, int timebase) {
  const SwitchReport& r = project.report;
  if (!project.control || project.control->audio_channels <= 0) return std::nullopt;
  const MediaFile& control = *project.control;
  const int64_t frames = r.segments.empty() ? 0 : r.segments.back().last_frame + 1;
  const std::optional<FramePlacement> placed = PlaceOnFrames(control, frames, r.fps_numerator, r.fps_denominator);
  if (!placed) return std::nullopt;
  EdlSound sound;
  sound.reel = "CONTROL";
  sound.file_name = control.name;
  sound.channels = control.audio_channels;
  sound.source_first =
      TimecodeFrames(control, timebase, OwnRate(control, r.fps_numerator, r.fps_denominator)) + placed->source_first;
  sound.record_first = placed->record_first;
  sound.frames = placed->frames;
  sound.in_program = ProgramSoundIsControls(project);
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
  // The record times count as the output does, which keeps clip1's timecode.
  return FormatEdl(r, drop_frame(project.clip1), [&](const Stretch& s) {
    const MediaFile& file = s.source == 2 ? project.clip2 : project.clip1;
    // Before the file starts: its first frame, the nearest a source time can come.
    const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, r.fps_numerator, r.fps_denominator), 0);
    return EdlSource{TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator)) + in,
                     drop_frame(file)};
  }, ControlSound(project, timebase));
}

const ExportFormat kEdlExport = {"edl", {".edl"}, "CMX3600", nullptr, FormatEdl};

}  // namespace cli::exports
