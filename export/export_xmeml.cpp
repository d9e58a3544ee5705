// Final Cut 7 XML (xmeml version 5), the interchange that Premiere Pro and
// DaVinci Resolve import. Its times are whole frames at a rate named by a
// timebase and an NTSC flag (30 and TRUE for 30000/1001), so every cut is
// exact; a file is described in full once, by its own rate and length, and
// referred to by id after. The audio tracks hold clip1's sound (for two
// cameras) and each recording's (the control, a conversation's
// microphones), a track for each channel, lined up, those in the output's
// sound enabled; the sequence's markers are its switches.
#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "export/editor_exports.h"
#include "export/sound_placement.h"
#include "export/switch_markers.h"
#include "probe/timecode_clock.h"

namespace cli::exports {
namespace {

struct Rate {
  unsigned timebase;
  bool ntsc;
};

std::optional<Rate> NamedRate(unsigned num, unsigned den) {
  if (den != 0 && num % den == 0) return Rate{num / den, false};
  if (den == 1001 && num % 1000 == 0) return Rate{num / 1000, true};
  return std::nullopt;
}

Rate RateOf(unsigned num, unsigned den) {
  if (std::optional<Rate> rate = NamedRate(num, den)) return *rate;
  throw std::runtime_error("Final Cut 7 XML has no frame rate of " + std::to_string(num) + "/" + std::to_string(den) +
                           " fps");
}

std::string RateXml(const Rate& rate, const std::string& indent) {
  return indent + "<rate><timebase>" + std::to_string(rate.timebase) + "</timebase><ntsc>" +
         (rate.ntsc ? "TRUE" : "FALSE") + "</ntsc></rate>\n";
}

// Whether the file's timecode is drop-frame counted at `rate`: where it is
// its own and the rate is 29.97 or 59.94.
bool DropFrame(const MediaFile& file, const Rate& rate) {
  if (!file.timecode) return false;
  return probe::CountsDropFrame(*file.timecode,
                                {rate.ntsc ? rate.timebase * 1000 : rate.timebase, rate.ntsc ? 1001 : 1});
}

std::string Tag(const std::string& name, const std::string& value) { return "<" + name + ">" + value + "</" + name + ">"; }
std::string Tag(const std::string& name, int64_t value) { return Tag(name, std::to_string(value)); }

class Writer {
 public:
  Writer(const EditorProject& project)
      : project_(project), rate_(RateOf(project.report.fps_numerator, project.report.fps_denominator)) {}

  // A clip of a file on output frames `first` to `last` inclusive, from where it opens the file then.
  // `source_in`, where given, is where it opens the file; `enabled` false leaves it out of the program.
  std::string ClipItem(const MediaFile& file, const char* file_id, int64_t first, int64_t last, const char* media_type,
                       int track_index, bool enabled = true, std::optional<int64_t> source_in = std::nullopt) {
    const std::string in = "            ";
    std::string xml = "          <clipitem id=\"clipitem-" + std::to_string(++clip_items_) + "\">\n";
    xml += in + Tag("name", XmlEscaped(file.name)) + "\n" + in + Tag("enabled", enabled ? "TRUE" : "FALSE") + "\n";
    xml += in + Tag("duration", file.frames) + "\n" + RateXml(rate_, in);
    xml += in + Tag("start", first) + "\n" + in + Tag("end", last + 1) + "\n";
    const SwitchReport& r = project_.report;
    const int64_t source =
        source_in ? *source_in : std::max<int64_t>(SourceFrame(file, first, r.fps_numerator, r.fps_denominator), 0);
    xml += in + Tag("in", source) + "\n" + in + Tag("out", source + last - first + 1) + "\n";
    xml += File(file, file_id, in);
    if (std::string(media_type) == "audio")
      xml += in + "<sourcetrack><mediatype>audio</mediatype><trackindex>" + std::to_string(track_index) +
             "</trackindex></sourcetrack>\n";
    return xml + "          </clipitem>\n";
  }

  std::string Sequence() {
    const SwitchReport& report = project_.report;
    const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n";
    xml += "  <sequence id=\"sequence-1\">\n    " + Tag("name", XmlEscaped(project_.name)) + "\n    " +
           Tag("duration", frames) + "\n" + RateXml(rate_, "    ");
    // The sequence's timecode counts as the output does, which keeps clip1's.
    const bool drop_frame = DropFrame(project_.clip1, rate_);
    xml += "    <timecode>\n" + RateXml(rate_, "      ") + "      " +
           Tag("string", probe::TimecodeOfFrame(0, static_cast<int>(rate_.timebase), drop_frame)) + Tag("frame", 0) +
           Tag("displayformat", drop_frame ? "DF" : "NDF") + "\n    </timecode>\n";
    xml += "    <media>\n      <video>\n        <format>\n" + Characteristics(project_.clip1, rate_, "          ") +
           "        </format>\n        <track>\n";
    for (const Stretch& s : report.segments)
      xml +=
          ClipItem(AngleOf(project_, s.source), FileId(s.source - 1).c_str(), s.first_frame, s.last_frame, "video", 1);
    xml += "        </track>\n      </video>\n      <audio>\n";
    // clip1's sound (two cameras'), a track for each of its channels, then
    // each recording's; only the output's own sound is enabled.
    const bool camera_sound = CameraSoundInProgram(project_);
    for (int channel = 1; project_.cameras.empty() && channel <= project_.clip1.audio_channels && frames > 0; ++channel)
      xml += "        <track>\n" + ClipItem(project_.clip1, "file-1", 0, frames - 1, "audio", channel, camera_sound) +
             "        </track>\n";
    const std::vector<SoundRecording> recordings = Recordings(project_);
    for (size_t n = 0; n < recordings.size(); ++n) xml += RecordingTracks(recordings[n], n, frames);
    return xml + "      </audio>\n    </media>\n" + Markers() + "  </sequence>\n</xmeml>\n";
  }

 private:
  // The sequence's pictures: clip1's size; a file's: its own (`stored`).
  std::string Characteristics(const MediaFile& file, const Rate& rate, const std::string& in,
                              bool stored = false) const {
    const int width = stored && file.file_width > 0 ? file.file_width : file.width;
    const int height = stored && file.file_height > 0 ? file.file_height : file.height;
    return in + "<samplecharacteristics>\n" + RateXml(rate, in + "  ") + in + "  " + Tag("width", width) +
           Tag("height", height) + "\n" + in + "</samplecharacteristics>\n";
  }

  // The file id of angle `n` (from 0): file-1, file-2, ...
  static std::string FileId(size_t n) { return "file-" + std::to_string(n + 1); }

  // A recording's file id: its camera's where it is a camera's own sound,
  // else one after the angles' (the control's file-3).
  std::string RecordingId(const SoundRecording& recording, size_t n) const {
    const std::vector<const MediaFile*> angles = Angles(project_);
    for (size_t a = 0; !project_.cameras.empty() && a < angles.size(); ++a)
      if (angles[a]->path == recording.file.path) return FileId(a);
    return FileId(angles.size() + n);
  }

  // A recording lined up under the output, a track for each of the
  // channels it takes: its length counted in the sequence's frames.
  std::string RecordingTracks(const SoundRecording& recording, size_t n, int64_t frames) {
    const bool enabled = recording.in_program;
    const std::string id = RecordingId(recording, n);
    const SwitchReport& r = project_.report;
    MediaFile control = recording.file;
    control.frames = SoundFrames(control, r.fps_numerator, r.fps_denominator);
    const std::optional<FramePlacement> placed = PlaceOnFrames(control, frames, r.fps_numerator, r.fps_denominator);
    if (!placed) return "";
    std::string xml;
    for (int channel : recording.UsedChannels())
      xml += "        <track>\n" +
             ClipItem(control, id.c_str(), placed->record_first, placed->record_first + placed->frames - 1, "audio",
                      channel + 1, enabled, placed->source_first) +
             "        </track>\n";
    return xml;
  }

  // A marker at each switch, named by its pause; a point, so no out.
  std::string Markers() const {
    std::string xml;
    for (const SwitchMarker& marker : SwitchMarkers(project_.report))
      xml += "    <marker>" + Tag("name", XmlEscaped(marker.name)) + "<comment></comment>" + Tag("in", marker.frame) +
             Tag("out", -1) + "</marker>\n";
    return xml;
  }

  std::string File(const MediaFile& file, const std::string& id, const std::string& in) {
    if (!described_.insert(id).second) return in + "<file id=\"" + id + "\"/>\n";
    std::string xml = in + "<file id=\"" + id + "\">\n";
    xml += in + "  " + Tag("name", XmlEscaped(file.name)) + "\n";
    xml += in + "  " + Tag("pathurl", XmlEscaped(FileUrl(file.path, "localhost"))) + "\n";
    // The file's own rate and length where Final Cut 7 can name its rate;
    // otherwise (a phone's odd nominal rate) as placed on the timeline.
    Rate rate = rate_;
    int64_t frames = file.frames;
    if (file.file_frames > 0 && file.file_fps_numerator > 0)
      if (std::optional<Rate> own = NamedRate(file.file_fps_numerator, file.file_fps_denominator)) {
        rate = *own;
        frames = file.file_frames;
      }
    xml += RateXml(rate, in + "  ") + in + "  " + Tag("duration", frames) + "\n";
    if (file.timecode) {
      // The timecode track's first value, counted at the file's rate.
      const int timebase = static_cast<int>(rate.timebase);
      const int64_t frame = file.timecode->FrameCount(timebase);
      const bool drop_frame = DropFrame(file, rate);
      xml += in + "  <timecode>\n" + RateXml(rate, in + "    ") + in + "    " +
             Tag("string", probe::TimecodeOfFrame(frame, timebase, drop_frame)) + Tag("frame", frame) +
             Tag("displayformat", drop_frame ? "DF" : "NDF") + "\n" + in + "  </timecode>\n";
    }
    xml += in + "  <media>\n";
    if (file.has_video)
      xml += in + "    <video>\n" + Characteristics(file, rate, in + "      ", true) + in + "    </video>\n";
    if (file.audio_channels > 0)
      xml += in + "    <audio>\n" + in + "      <samplecharacteristics>" + Tag("depth", 16) +
             Tag("samplerate", file.audio_rate) + "</samplecharacteristics>\n" + in + "      " +
             Tag("channelcount", file.audio_channels) + "\n" + in + "    </audio>\n";
    return xml + in + "  </media>\n" + in + "</file>\n";
  }

  const EditorProject& project_;
  const Rate rate_;
  int clip_items_ = 0;
  std::set<std::string> described_;  // file ids written in full
};

}  // namespace

std::string FormatXmeml(const EditorProject& project) { return Writer(project).Sequence(); }

const ExportFormat kXmemlExport = {"xmeml", {".xml"}, "Final Cut 7 XML for Premiere and Resolve", nullptr,
                                   FormatXmeml};

}  // namespace cli::exports
