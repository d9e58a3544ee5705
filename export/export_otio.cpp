// OpenTimelineIO JSON: a timeline whose video track is the cuts, each a clip
// of its camera from where the cut opens it, whose audio tracks are clip1's
// sound over the output's length (for two cameras) and each recording's
// (the control, a conversation's microphones), lined up (those in the
// output's sound enabled), and whose markers are its switches.
// Times are whole frames at the exact rate (30000/1001 written in full).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "export/editor_exports.h"
#include "export/sound_placement.h"
#include "export/switch_markers.h"

namespace cli::exports {
namespace {

// Seventeen significant digits read back as the same double, while a whole rate such as 25 prints
// as plain 25.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class Writer {
 public:
  explicit Writer(const EditorProject& project)
      : project_(project),
        rate_(Number(static_cast<double>(project.report.fps_numerator) / project.report.fps_denominator)) {}

  std::string Timeline() const {
    const SwitchReport& report = project_.report;
    const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
    std::string cuts;
    for (const Stretch& s : report.segments) {
      const MediaFile& file = AngleOf(project_, s.source);
      cuts += std::string(cuts.empty() ? "" : ",\n") + Clip(file, s.first_frame, s.last_frame - s.first_frame + 1);
    }
    const std::string sound = frames > 0 && project_.clip1.audio_channels > 0 ? Clip(project_.clip1, 0, frames) : "";
    const bool conversation = !project_.cameras.empty();
    std::string recordings;
    for (const SoundRecording& recording : Recordings(project_)) recordings += RecordingTrack(recording, frames);
    std::string points;
    for (int p : report.switch_points) points += (points.empty() ? "" : ", ") + std::to_string(p);
    return "{\n\"OTIO_SCHEMA\": \"Timeline.1\",\n\"name\": " + JsonQuoted(project_.name) +
           ",\n\"metadata\": {\"varnello\": {\"settings\": " + JsonQuoted(report.settings) + ", \"switch_points\": [" +
           points + "]}},\n\"global_start_time\": " + Time(0) +
           ",\n\"tracks\": {\"OTIO_SCHEMA\": \"Stack.1\", \"name\": \"tracks\", \"metadata\": {}, "
           "\"source_range\": null, \"effects\": [], \"markers\": [" +
           Markers() + "], \"enabled\": true, \"children\": [\n" + Track("cuts", "Video", cuts) +
           (conversation ? "" : ",\n" + Track("clip1 sound", "Audio", sound, CameraSoundInProgram(project_))) +
           recordings + "\n]}\n}\n";
  }

 private:
  std::string Time(int64_t frames) const {
    return "{\"OTIO_SCHEMA\": \"RationalTime.1\", \"rate\": " + rate_ + ", \"value\": " + std::to_string(frames) + "}";
  }
  std::string Range(int64_t first, int64_t count) const {
    return "{\"OTIO_SCHEMA\": \"TimeRange.1\", \"start_time\": " + Time(first) + ", \"duration\": " + Time(count) + "}";
  }
  // The file from output frame `first` for `count` frames: its media time
  // from its timecode (at the output's rate) and where the cut opens it.
  std::string Clip(const MediaFile& file, int64_t first, int64_t count) const {
    const SwitchReport& r = project_.report;
    const int64_t in = std::max<int64_t>(SourceFrame(file, first, r.fps_numerator, r.fps_denominator), 0);
    // The file's own length at the output's rate.
    const probe::Fraction own = OwnRate(file, r.fps_numerator, r.fps_denominator);
    const int64_t length = file.file_frames > 0 ? file.file_frames * own.den * r.fps_numerator /
                                                      (own.num * static_cast<int64_t>(r.fps_denominator))
                                                : file.frames;
    return ClipFrom(file, in, count, length);
  }
  // The file from `in` frames into it for `count` frames, of its `length`.
  std::string ClipFrom(const MediaFile& file, int64_t in, int64_t count, int64_t length) const {
    const SwitchReport& r = project_.report;
    const int timebase =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(r.fps_numerator) / r.fps_denominator)));
    const int64_t media_start = TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator));
    return "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": " + JsonQuoted(file.name) + ", \"metadata\": {}, " +
           "\"source_range\": " + Range(media_start + in, count) +
           ", \"effects\": [], \"markers\": [], \"enabled\": true, " +
           "\"media_references\": {\"DEFAULT_MEDIA\": {\"OTIO_SCHEMA\": \"ExternalReference.1\", \"name\": " +
           JsonQuoted(file.name) + ", \"metadata\": {}, \"target_url\": " + JsonQuoted(file.url) +
           ", \"available_range\": " + Range(media_start, std::max(length, in + count)) + "}}, " +
           "\"active_media_reference_key\": \"DEFAULT_MEDIA\"}";
  }
  static std::string Track(const std::string& name, const std::string& kind, const std::string& children,
                           bool enabled = true) {
    return "{\"OTIO_SCHEMA\": \"Track.1\", \"name\": " + JsonQuoted(name) + ", \"kind\": \"" + kind +
           "\", \"metadata\": {}, \"source_range\": null, \"effects\": [], \"markers\": [], \"enabled\": " +
           (enabled ? "true" : "false") + ", \"children\": [\n" + children + "\n]}";
  }
  // A recording as a track of its own after a comma, lined up: a gap to
  // where it starts, then the recording to its end or the output's, named
  // "control NAME" or by its RecordingLabel.
  std::string RecordingTrack(const SoundRecording& recording, int64_t frames) const {
    const SwitchReport& r = project_.report;
    const MediaFile& control = recording.file;
    const std::optional<FramePlacement> placed = PlaceOnFrames(control, frames, r.fps_numerator, r.fps_denominator);
    if (!placed) return "";
    std::string children;
    if (placed->record_first > 0)
      children = "{\"OTIO_SCHEMA\": \"Gap.1\", \"name\": \"\", \"metadata\": {}, \"source_range\": " +
                 Range(0, placed->record_first) + ", \"effects\": [], \"markers\": [], \"enabled\": true},\n";
    children += ClipFrom(control, placed->source_first, placed->frames,
                         SoundFrames(control, r.fps_numerator, r.fps_denominator));
    const std::string name = project_.cameras.empty() ? "control " + control.name : RecordingLabel(recording);
    return ",\n" + Track(name, "Audio", children, recording.in_program);
  }
  // A marker at each switch, a frame long, named by its pause.
  std::string Markers() const {
    std::string markers;
    for (const SwitchMarker& marker : SwitchMarkers(project_.report))
      markers += std::string(markers.empty() ? "\n" : ",\n") +
                 "{\"OTIO_SCHEMA\": \"Marker.2\", \"name\": " + JsonQuoted(marker.name) +
                 ", \"metadata\": {}, \"color\": \"GREEN\", \"marked_range\": " + Range(marker.frame, 1) +
                 ", \"comment\": \"\"}";
    return markers.empty() ? markers : markers + "\n";
  }

  const EditorProject& project_;
  const std::string rate_;
};

}  // namespace

// The temporary Writer lasts until the string is returned, so its reference to project stays
// valid.
std::string FormatOtio(const EditorProject& project) { return Writer(project).Timeline(); }

const ExportFormat kOtioExport = {"otio", {".otio"}, "OpenTimelineIO", nullptr, FormatOtio};

}  // namespace cli::exports
