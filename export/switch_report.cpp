/*
 * Builds switch points and segments from a list of sources, one per frame, and writes a filled
 * report as text, JSON or an EDL. BuildReport sets only the frame rate, the switch points and the
 * segments; the other fields keep their defaults until a caller fills them. The formatters read
 * the report and return the whole output as one string. Text and JSON end with the pause details,
 * while the EDL puts the switches on their events as markers. FormatEdl throws where a file name
 * cannot stand in an EDL.
 */
#include "export/switch_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/clock_time.h"
#include "common/counted.h"
#include "export/pause_details.h"
#include "export/switch_markers.h"
#include "export/text_escaping.h"
#include "probe/timecode_clock.h"

namespace cli::exports {
namespace {

// The result is in seconds: 300 frames at 30000/1001 last 10.01. A zero numerator gives 0 instead
// of a division by zero.
double Seconds(int64_t frames, unsigned num, unsigned den) {
  return num == 0 ? 0.0 : static_cast<double>(frames) * den / num;
}

// A number with one decimal, or null for minus infinity (digital silence).
std::string JsonNumber(double value) {
  // NaN gives null as well, as for a noise floor that is not known.
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The sound the output carries, as a field of the JSON report.
std::string SoundJson(const SwitchReport& r) {
  // Without a sound path the whole field is left out. Otherwise it brings its own leading comma,
  // so FormatJson can append it straight after a member.
  if (r.sound_path.empty()) return "";
  char offset[64];
  std::snprintf(offset, sizeof offset, "%.6f", r.sound_offset);
  return ",\n  \"sound\": {\"source\": " + JsonQuoted(r.sound_source) + ", \"path\": " + JsonQuoted(r.sound_path) +
         ", \"offset\": " + offset + "}";
}

// The sound's event, numbered after the `events` before it: "A" for one
// channel, "AA" for the first two; or the comment that names it.
std::string EdlSoundLines(const EdlSound& sound, int timebase, bool drop_frame, int events) {
  // The name goes into a comment line, which a line break inside it would cut in two, so it is
  // refused before any text is made.
  if (HoldsControlCharacter(sound.file_name))
    throw std::runtime_error(VisiblyEscaped(sound.file_name) +
                             ": an EDL cannot name this file, whose name holds a control character; rename it or "
                             "choose another --format");
  // A recorder's time reference counts whole seconds of the clock: its
  // source times are drop-frame only where a camera's timecode numbers
  // them; the record times count as the list's.
  const std::string source_in = probe::TimecodeOfFrame(sound.source_first, timebase, sound.drop_frame);
  // Out times are exclusive: 250 frames from source frame 50 give an out of 300, the first frame
  // not used.
  const std::string source_out = probe::TimecodeOfFrame(sound.source_first + sound.frames, timebase, sound.drop_frame);
  const std::string record_in = probe::TimecodeOfFrame(sound.record_first, timebase, drop_frame);
  const std::string record_out = probe::TimecodeOfFrame(sound.record_first + sound.frames, timebase, drop_frame);
  char line[256];
  // A sound outside the program becomes two comment lines and takes no event number, so the caller
  // advances its count only for sounds in the program.
  if (!sound.in_program) {
    std::snprintf(line, sizeof line, "* SOUND NOT IN THE PROGRAM: REEL %s %s %s AT %s %s\n", sound.reel.c_str(),
                  source_in.c_str(), source_out.c_str(), record_in.c_str(), record_out.c_str());
    return line + ("* " + sound.reel + " IS " + sound.file_name + "\n");
  }
  // `events` counts the events already written: 2 gives 003, 998 gives 999, and 999 starts again
  // at 001.
  std::snprintf(line, sizeof line, "%03d  %-8s %-6sC        %s %s %s %s\n", events % 999 + 1, sound.reel.c_str(),
                sound.channels > 1 ? "AA" : "A", source_in.c_str(), source_out.c_str(), record_in.c_str(),
                record_out.c_str());
  return line + ("* FROM CLIP NAME: " + sound.file_name + "\n");
}

}  // namespace

SwitchReport BuildReport(const std::vector<int>& sources, unsigned fps_numerator, unsigned fps_denominator) {
  SwitchReport report;
  report.fps_numerator = fps_numerator;
  report.fps_denominator = fps_denominator;
  // Clip 1 counts as the source before the first frame, so an output that opens on clip 2 has a
  // switch point at frame 0. Sources 2, 2, 1 give switch points 0 and 2, with segments 0-1 from
  // clip 2 and 2-2 from clip 1.
  int previous = 1;
  for (size_t n = 0; n < sources.size(); ++n) {
    const int frame = static_cast<int>(n);
    if (sources[n] != previous) report.switch_points.push_back(frame);
    // Frame 0 opens a segment even where it is no switch point; without that, back() below would
    // be called on an empty vector.
    if (n == 0 || sources[n] != previous) report.segments.push_back({frame, frame, sources[n]});
    report.segments.back().last_frame = frame;
    previous = sources[n];
  }
  return report;
}

std::string Timecode(int64_t frame, unsigned fps_numerator, unsigned fps_denominator) {
  // Rounds to the nearest millisecond rather than cutting off: frame 2 at 30000/1001 lies at 66.73
  // ms and gives 67.
  return common::ClockTimeOfMilliseconds(std::llround(Seconds(frame, fps_numerator, fps_denominator) * 1000));
}

std::string PassedOverLine(const SwitchReport& r) {
  if (r.passed_over.empty()) return "";
  // Each reason with its count, in the order they first come.
  std::vector<std::pair<std::string, int>> counts;
  for (const PassedOver& passed : r.passed_over) {
    // Reasons A, B, A end up as the pairs A 2 and B 1, and the line then closes with "2 A, 1 B".
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == passed.reason; });
    if (found == counts.end())
      counts.emplace_back(passed.reason, 1);
    else
      ++found->second;
  }
  std::string line = "passed over " + std::to_string(r.passed_over.size()) + " of the filter's switches: ";
  for (size_t i = 0; i < counts.size(); ++i)
    line += (i ? ", " : "") + std::to_string(counts[i].second) + " " + counts[i].first;
  return line;
}

std::string PassedOverJson(const SwitchReport& r) {
  std::string out = "[";
  // Keeps every switch with its own frame, where PassedOverLine only counts them by reason.
  for (size_t i = 0; i < r.passed_over.size(); ++i)
    out += std::string(i ? ", " : "") + "{\"frame\": " + std::to_string(r.passed_over[i].frame) +
           ", \"reason\": " + JsonQuoted(r.passed_over[i].reason) + "}";
  return out + "]";
}

std::string FormatText(const SwitchReport& r) {
  std::string out;
  char line[256];
  out += common::Counted(static_cast<int64_t>(r.switch_points.size()), "switch point") + " (" + r.settings + ")\n";
  out += "threshold " + r.threshold.Describe();
  // A noise floor that is not known is NaN, and the line then ends after the threshold.
  if (!std::isnan(r.threshold.noise_floor_dbfs)) out += "; " + analysis::NoiseFloorText(r.threshold.noise_floor_dbfs);
  out += "\n";
  if (!r.passed_over.empty()) out += PassedOverLine(r) + "\n";
  if (!r.sound_path.empty()) {
    std::snprintf(line, sizeof line, "sound: %s %s, from %.3f s\n", r.sound_source.c_str(),
                  VisiblyEscaped(FileName(r.sound_path)).c_str(), r.sound_offset);
    out += line;
  }
  if (!r.control_channels.empty()) out += "control: " + r.control_channels + "\n";
  std::snprintf(line, sizeof line, "%-8s %-8s %-12s %10s  %s\n", "first", "last", "start", "duration", "source");
  out += line;
  for (const Stretch& s : r.segments) {
    // last_frame belongs to the segment, hence the + 1: frames 0 to 73 are 74 frames, or 2.960 s
    // at 25 fps.
    const double duration = Seconds(s.last_frame - s.first_frame + 1, r.fps_numerator, r.fps_denominator);
    // The column widths repeat the heading's: nine places and the "s" fill the ten of "duration".
    // A change to one format needs the same change in the other.
    std::snprintf(line, sizeof line, "%-8d %-8d %-12s %9.3fs  clip%d %s\n", s.first_frame, s.last_frame,
                  Timecode(s.first_frame, r.fps_numerator, r.fps_denominator).c_str(), duration, s.source,
                  VisiblyEscaped(FileName(s.source == 1 ? r.clip1 : r.clip2)).c_str());
    out += line;
  }
  // PauseLines gives "" where there is nothing to tell, and the blank line that sets it off is
  // then left out too.
  const std::string pauses = PauseLines(r);
  if (!pauses.empty()) out += "\n" + pauses;
  return out;
}

std::string FormatJson(const SwitchReport& r) {
  // Text values go through JsonQuoted, and levels that may be infinite or NaN through JsonNumber,
  // since a bare inf or nan is not JSON.
  std::string out = "{\n  \"clip1\": " + JsonQuoted(r.clip1) + ",\n  \"clip2\": " + JsonQuoted(r.clip2) +
                    ",\n  \"control\": " + JsonQuoted(r.control) + ",\n  \"settings\": " + JsonQuoted(r.settings) +
                    ",\n  \"fps\": [" + std::to_string(r.fps_numerator) + ", " + std::to_string(r.fps_denominator) +
                    "],\n  \"plevel\": " + std::to_string(r.threshold.plevel) +
                    ",\n  \"gain_db\": " + JsonNumber(r.threshold.gain_db) +
                    ",\n  \"threshold_dbfs\": " + JsonNumber(r.threshold.dbfs()) +
                    ",\n  \"threshold\": " + JsonQuoted(r.threshold.Describe()) +
                    ",\n  \"noise_floor_dbfs\": " + JsonNumber(r.threshold.noise_floor_dbfs) +
                    ",\n  \"control_channels\": " + JsonQuoted(r.control_channels);
  out += SoundJson(r) + ",\n  \"warnings\": [";
  for (size_t i = 0; i < r.threshold.warnings.size(); ++i)
    out += (i ? ", " : "") + JsonQuoted(r.threshold.warnings[i]);
  out += "],\n  \"passed_over\": " + PassedOverJson(r);
  out += ",\n  \"switch_points\": [";
  for (size_t i = 0; i < r.switch_points.size(); ++i) out += (i ? ", " : "") + std::to_string(r.switch_points[i]);
  out += "],\n  \"segments\": [";
  char item[256];
  for (size_t i = 0; i < r.segments.size(); ++i) {
    const Stretch& s = r.segments[i];
    std::snprintf(item, sizeof item,
                  "%s\n    {\"first_frame\": %d, \"last_frame\": %d, \"start\": \"%s\", \"duration\": %.3f, "
                  "\"source\": \"clip%d\"}",
                  i ? "," : "", s.first_frame, s.last_frame,
                  Timecode(s.first_frame, r.fps_numerator, r.fps_denominator).c_str(),
                  Seconds(s.last_frame - s.first_frame + 1, r.fps_numerator, r.fps_denominator), s.source);
    out += item;
  }
  out += r.segments.empty() ? "]" : "\n  ]";
  // PauseMembersJson starts with a comma, so it has to follow a member, and the object's closing
  // brace has to come after it.
  return out + PauseMembersJson(r) + "\n}\n";
}

const ExportFormat kTextExport = {"text", {".txt"}, "a table of the segments", FormatText, nullptr};
const ExportFormat kJsonExport = {"json", {".json"}, "the switch points and segments for programs", FormatJson,
                                  nullptr};

std::string FormatEdl(const SwitchReport& r) {
  // Source times equal record times here: each segment is read from the frame at which it stands
  // in the output.
  return FormatEdl(r, false, [](const Stretch& s) { return EdlSource{s.first_frame, false}; });
}

std::string FormatEdl(const SwitchReport& r, bool drop_frame, const std::function<EdlSource(const Stretch&)>& source_in,
                      const std::vector<EdlSound>& sounds, const std::vector<EdlReel>& reels) {
  // Timecode counts whole frames per second, so the rate is rounded: 30000/1001 gives 30 and
  // 24000/1001 gives 24. The lower bound keeps a rate below one half from giving a timebase of 0.
  const int timebase = r.fps_denominator == 0
                           ? 25
                           : std::max(1, static_cast<int>(std::lround(static_cast<double>(r.fps_numerator) /
                                                                      r.fps_denominator)));
  auto mode = [](bool drop) { return std::string(drop ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n"); };
  std::string out = "TITLE: Varnello\n" + mode(drop_frame) + "\n";
  // Carried through the picture events and then the sounds, so that a new FCM line appears only
  // where the mode of the source times changes.
  bool stated = drop_frame;  // the frame code mode last stated
  char line[256];
  int event = 0;
  const std::vector<SwitchMarker> markers = SwitchMarkers(r);
  // Markers and segments both ascend by frame, so one forward pass is enough: each segment takes
  // the markers up to its last frame. With segments 0-73 and 74-199, a marker at 74 is not taken
  // by the first event and goes to the second, the one it starts.
  auto next_marker = markers.begin();
  for (const Stretch& s : r.segments) {
    const std::string in = probe::TimecodeOfFrame(s.first_frame, timebase, drop_frame);
    // The out is exclusive: a segment of frames 0 to 73 ends at 74, which is also the next
    // segment's in, so the events join without a gap.
    const std::string out_tc = probe::TimecodeOfFrame(s.last_frame + 1, timebase, drop_frame);
    const EdlSource source_first = source_in(s);
    const std::string source = probe::TimecodeOfFrame(source_first.frame, timebase, source_first.drop_frame);
    // The source runs for as many frames as the record side: a source from 1000 for frames 74 to
    // 199 ends at 1126.
    const std::string source_out = probe::TimecodeOfFrame(source_first.frame + s.last_frame - s.first_frame + 1,
                                                          timebase, source_first.drop_frame);
    if (source_first.drop_frame != stated) out += mode(stated = source_first.drop_frame);
    // Three digits, as CMX 3600 has them: past 999 the numbers start again at 001.
    const EdlReel* given = s.source >= 1 && static_cast<size_t>(s.source) <= reels.size()
                               ? &reels[static_cast<size_t>(s.source - 1)]
                               : nullptr;
    // Source 1 takes the first entry of `reels` and source 2 the second. Where the list has no
    // entry for the source, as when it is empty, the names CLIP1 and CLIP2 and the report's own
    // paths take its place.
    std::snprintf(line, sizeof line, "%03d  %-8s V     C        %s %s %s %s\n", event++ % 999 + 1,
                  given           ? given->reel.c_str()
                  : s.source == 1 ? "CLIP1"
                                  : "CLIP2",
                  source.c_str(), source_out.c_str(), in.c_str(), out_tc.c_str());
    out += line;
    const std::string& path = given ? given->path : s.source == 1 ? r.clip1 : r.clip2;
    // A comment ends at the line's end: a name that could end it, or hold
    // anything else an EDL reader acts on, is refused.
    if (HoldsControlCharacter(FileName(path)))
      throw std::runtime_error(VisiblyEscaped(path) +
                               ": an EDL cannot name this file, whose name holds a control character; rename it or "
                               "choose another --format");
    out += "* FROM CLIP NAME: " + FileName(path) + "\n";
    // Each switch as a locator on the event it starts, at its record time.
    for (; next_marker != markers.end() && next_marker->frame <= s.last_frame; ++next_marker)
      out += "* LOC: " + probe::TimecodeOfFrame(next_marker->frame, timebase, drop_frame) + " GREEN   " +
             next_marker->name + "\n";
  }
  // Sounds come after the picture events and carry on their numbering: after 12 of those, the
  // first sound in the program is 013.
  for (const EdlSound& sound : sounds) {
    // The mode stated is that of the sound's source times; its record times still count by the
    // list's `drop_frame`, which is passed on separately.
    if (stated != sound.drop_frame) out += mode(stated = sound.drop_frame);
    out += EdlSoundLines(sound, timebase, drop_frame, event);
    if (sound.in_program) ++event;
  }
  return out;
}

}  // namespace cli::exports
