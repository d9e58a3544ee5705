// Final Cut Pro XML 1.9. The cameras are angles of one multicam clip, each
// placed on it where it starts on the output timeline, so that the
// multicam's time is the output's; the project's spine is a run of mc-clips
// of it, one per segment, each showing one angle's video over clip1's
// sound (the control's, where it is the output's; a conversation's
// microphones, each an angle of its own, together), so that an editor can
// move a cut or switch an angle as with any angle cut. A control heard only
// by the filter lies under them too, a disabled clip lined up with the
// output; each switch is a marker named by its pause. Every asset is
// described by its own format (rate and size), length and timecode
// (drop-frame where it is). Offsets and durations are whole frames of the
// sequence, as Final Cut places edits.

#include <algorithm>
#include <map>
#include <tuple>

#include "export/editor_exports.h"
#include "export/sound_placement.h"
#include "export/switch_markers.h"
#include "probe/timecode_clock.h"

namespace cli::exports {
namespace {

constexpr const char* kFormatId = "r1";

struct Clock {
  unsigned num, den;
  std::string operator()(int64_t frames) const { return RationalSeconds(frames, num, den); }
};

// The sequence's audio rate, among those Final Cut names.
std::string AudioRateName(int rate) {
  switch (rate) {
    case 32000: return "32k";
    case 44100: return "44.1k";
    case 88200: return "88.2k";
    case 96000: return "96k";
    case 176400: return "176.4k";
    case 192000: return "192k";
    default: return "48k";
  }
}

probe::Fraction Sum(probe::Fraction a, probe::Fraction b) { return {a.num * b.den + b.num * a.den, a.den * b.den}; }
probe::Fraction Difference(probe::Fraction a, probe::Fraction b) { return Sum(a, {-b.num, b.den}); }
bool Negative(probe::Fraction a) { return (a.num < 0) != (a.den < 0) && a.num != 0; }

// The formats of the sequence and of each asset with pictures, one element
// for each distinct rate and size.
class Formats {
 public:
  // Ids from r`first` on; the first, the sequence's, named by `id`.
  Formats(std::string* xml, int first) : xml_(xml), first_(first) {}
  std::string IdOf(probe::Fraction rate, int width, int height, const char* id = nullptr) {
    const auto key = std::make_tuple(rate.num, rate.den, width, height);
    auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    const std::string name = id ? id : "r" + std::to_string(first_ + ids_.size());  // after the multicam
    ids_[key] = name;
    *xml_ += "    <format id=\"" + name + "\" frameDuration=\"" + RationalSeconds(1, rate.num, rate.den) +
             "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>\n";
    return name;
  }

 private:
  std::string* xml_;
  int first_;
  std::map<std::tuple<int64_t, int64_t, int, int>, std::string> ids_;
};

// An asset as the file is: where its timecode starts and how long it lasts.
struct AssetTimes {
  probe::Fraction start, duration;
};

AssetTimes TimesOf(const MediaFile& file, const Clock& clock) {
  const probe::Fraction own = OwnRate(file, clock.num, clock.den);
  AssetTimes times;
  if (file.has_video) {
    const int timebase = std::max<int>(1, static_cast<int>((own.num + own.den / 2) / own.den));
    const int64_t frames = file.file_frames > 0 ? file.file_frames : file.frames;
    times.start = {TimecodeFrames(file, timebase, own) * own.den, own.num};
    times.duration = {frames * own.den, own.num};
  } else if (file.audio_rate > 0) {
    times.start = file.time_reference;
    times.duration = {file.audio_samples, file.audio_rate};
  }
  return times;
}

std::string Asset(const std::string& id, const MediaFile& file, const AssetTimes& times, const std::string& format) {
  std::string xml = "    <asset id=\"" + id + "\" name=\"" + XmlEscaped(file.name) + "\" start=\"" +
                    RationalSecondsOf(times.start) + "\" duration=\"" + RationalSecondsOf(times.duration) + "\"";
  if (file.has_video) xml += " hasVideo=\"1\" videoSources=\"1\" format=\"" + format + "\"";
  if (file.audio_channels > 0)
    xml += " hasAudio=\"1\" audioSources=\"1\" audioChannels=\"" + std::to_string(file.audio_channels) +
           "\" audioRate=\"" + std::to_string(file.audio_rate) + "\"";
  return xml + ">\n      <media-rep kind=\"original-media\" src=\"" + XmlEscaped(file.url) +
         "\"/>\n    </asset>\n";
}

// Whole frames of the clock in `seconds`, rounded down or up.
int64_t FramesIn(probe::Fraction seconds, const Clock& clock, bool up) {
  const __int128 n = static_cast<__int128>(seconds.num) * clock.num, d = static_cast<__int128>(seconds.den) * clock.den;
  __int128 q = n / d;
  if (n % d != 0 && (n < 0) == (d < 0) && up) ++q;
  if (n % d != 0 && (n < 0) != (d < 0) && !up) --q;
  return static_cast<int64_t>(q);
}

probe::Fraction SecondsOf(int64_t frames, const Clock& clock) {
  return {frames * static_cast<int64_t>(clock.den), clock.num};
}

bool SameRate(probe::Fraction rate, const Clock& clock) {
  return rate.num > 0 && rate.den > 0 && rate.num * clock.den == rate.den * clock.num;
}

// The angle: the asset placed from the first frame of the sequence that
// shows it (a file that starts before the sequence from its first), so that
// its offset and duration are whole frames of the sequence. Pictures at the
// sequence's rate are entered at the picture on screen then, a whole frame
// too; others, and sound alone, at the exact time, the part of a frame that
// the offset moved them by inside the clip's start.
// `attributes` and `inside` add to its asset-clip (its sound alone, the channels taken).
std::string Angle(const std::string& angle_id, const std::string& label, const std::string& asset_id,
                  const MediaFile& file, const AssetTimes& times, const Clock& clock,
                  const std::string& attributes = "", const std::string& inside = "") {
  const int64_t first =
      Negative(file.start) ? 0 : std::max<int64_t>(0, FramesIn(Difference(file.start, file.tolerance), clock, true));
  const probe::Fraction own = OwnRate(file, clock.num, clock.den);
  probe::Fraction entered;  // seconds into the file at the angle's offset
  if (file.has_video && SameRate(own, clock)) {
    entered = SecondsOf(std::max<int64_t>(0, SourceFrame(file, first, clock.num, clock.den)), clock);
  } else {
    entered = Difference(SecondsOf(first, clock), file.start);
    if (Negative(entered)) entered = {0, 1};
  }
  const int64_t length = std::max<int64_t>(0, FramesIn(Difference(times.duration, entered), clock, false));
  const bool drop_frame = file.timecode && probe::CountsDropFrame(*file.timecode, own);
  return "        <mc-angle name=\"" + XmlEscaped(label) + "\" angleID=\"" + angle_id + "\">\n" +
         "          <asset-clip ref=\"" + asset_id + "\" offset=\"" + clock(first) + "\" name=\"" +
         XmlEscaped(file.name) + "\" start=\"" + RationalSecondsOf(Sum(times.start, entered)) + "\" duration=\"" +
         clock(length) + "\" tcFormat=\"" + (drop_frame ? "DF" : "NDF") + "\"" + attributes +
         (inside.empty() ? "/>\n" : ">\n" + inside + "          </asset-clip>\n") + "        </mc-angle>\n";
}

// A recording not in the program (the control, where the output's sound is clip1's): a clip of it
// connected below the first mc-clip (whose time is the output's), lined up
// as the output places it, disabled. It starts on the first whole frame at
// or after the recording's start, entered as far as that frame is into it,
// and ends with the recording or the output.
std::string UnheardControl(const std::string& asset_id, const MediaFile& control, const AssetTimes& times,
                           const Clock& clock, int64_t frames) {
  // The first frame at or after the start: ceil(start * fps), 0 at the least.
  const __int128 num = static_cast<__int128>(control.start.num) * clock.num;
  const __int128 den = static_cast<__int128>(control.start.den) * clock.den;
  __int128 first = den == 0 ? 0 : num / den;
  if (den != 0 && num % den != 0 && (num > 0) == (den > 0)) ++first;
  if (first < 0) first = 0;
  const int64_t first_frame = static_cast<int64_t>(first);
  const probe::Fraction at = {first_frame * clock.den, clock.num};
  const probe::Fraction entered = Difference(at, control.start);  // into the recording
  probe::Fraction duration = Difference(times.duration, entered);
  const probe::Fraction rest = {(frames - first_frame) * clock.den, clock.num};  // to the output's end
  if (Negative(Difference(rest, duration))) duration = rest;
  if (!Negative(Difference(at, {frames * clock.den, clock.num})) || Negative(duration) || duration.num == 0) return "";
  return "              <asset-clip ref=\"" + asset_id + "\" lane=\"-1\" offset=\"" + clock(first_frame) +
         "\" name=\"" + XmlEscaped(control.name) + "\" start=\"" + RationalSecondsOf(Sum(times.start, entered)) +
         "\" duration=\"" + RationalSecondsOf(duration) + "\" enabled=\"0\" srcEnable=\"audio\"/>\n";
}

}  // namespace

std::string FormatFcpxml(const EditorProject& project) {
  const SwitchReport& report = project.report;
  const Clock clock{report.fps_numerator, report.fps_denominator};
  const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
  const bool sound = project.clip1.audio_channels > 0;
  const bool conversation = !project.cameras.empty();
  const std::vector<const MediaFile*> angles = Angles(project);
  // Two cameras' control file is an angle even without sound, as a file of its own.
  std::vector<SoundRecording> recordings = Recordings(project);
  if (!conversation && project.control && recordings.empty()) recordings.push_back({*project.control, {}, false});

  // The assets' ids: the cameras' from r2, then each recording's that is a
  // file of its own (a camera's own sound is its camera's asset), then the
  // multicam's; for two cameras r2, r3, the control r4 and the multicam r5.
  std::vector<std::string> angle_assets, recording_assets;
  std::vector<const MediaFile*> recording_files;  // what each recording's angle places
  int next_id = 2;
  for (size_t n = 0; n < angles.size(); ++n) angle_assets.push_back("r" + std::to_string(next_id++));
  for (const SoundRecording& recording : recordings) {
    auto camera = std::find_if(angles.begin(), angles.end(),
                               [&](const MediaFile* a) { return conversation && a->path == recording.file.path; });
    recording_assets.push_back(camera != angles.end() ? angle_assets[static_cast<size_t>(camera - angles.begin())]
                                                      : "r" + std::to_string(next_id++));
    recording_files.push_back(camera != angles.end() ? *camera : &recording.file);
  }
  const int multicam_number = conversation ? next_id : 5;
  const std::string multicam_id = "r" + std::to_string(multicam_number);

  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.9\">\n";
  xml += "  <resources>\n";
  Formats formats(&xml, multicam_number);
  formats.IdOf({report.fps_numerator, report.fps_denominator}, project.clip1.width, project.clip1.height, kFormatId);
  auto format_of = [&](const MediaFile& file) {
    if (!file.has_video) return std::string();
    return formats.IdOf(OwnRate(file, clock.num, clock.den), file.file_width > 0 ? file.file_width : file.width,
                        file.file_height > 0 ? file.file_height : file.height);
  };
  std::vector<AssetTimes> angle_times;
  std::vector<std::string> angle_formats;
  for (const MediaFile* angle : angles) {
    angle_times.push_back(TimesOf(*angle, clock));
    angle_formats.push_back(format_of(*angle));
  }
  for (size_t n = 0; n < angles.size(); ++n)
    xml += Asset(angle_assets[n], *angles[n], angle_times[n], angle_formats[n]);
  std::vector<AssetTimes> recording_times;
  for (size_t n = 0; n < recordings.size(); ++n) {
    recording_times.push_back(TimesOf(*recording_files[n], clock));
    if (recording_files[n] == &recordings[n].file)
      xml += Asset(recording_assets[n], recordings[n].file, recording_times[n], format_of(recordings[n].file));
  }
  xml += "    <media id=\"" + multicam_id + "\" name=\"" + XmlEscaped(project.name) + "\">\n";
  // The multicam's and the sequence's timecode count as the output does, which keeps clip1's.
  const std::string tc_format =
      project.clip1.timecode && probe::CountsDropFrame(*project.clip1.timecode, {clock.num, clock.den}) ? "DF" : "NDF";
  xml += "      <multicam format=\"" + std::string(kFormatId) + "\" tcStart=\"0s\" tcFormat=\"" + tc_format + "\">\n";
  // Two cameras' angles are clip1, clip2 and control; a conversation's
  // camera1.. and sound1.., labelled by their files' names.
  const std::vector<std::string> names = AngleNames(project);
  auto angle_id = [&](size_t n) { return (conversation ? "camera" : "clip") + std::to_string(n + 1); };
  auto recording_id = [&](size_t n) { return conversation ? "sound" + std::to_string(n + 1) : std::string("control"); };
  for (size_t n = 0; n < angles.size(); ++n)
    xml += Angle(angle_id(n), conversation ? names[n] : angle_id(n) + " " + angles[n]->name, angle_assets[n],
                 *angles[n], angle_times[n], clock);
  for (size_t n = 0; n < recordings.size(); ++n) {
    const SoundRecording& recording = recordings[n];
    const std::string label = conversation ? RecordingLabel(recording) : "control " + recording.file.name;
    // The channels taken, the others turned off.
    std::string taken, others;
    for (int channel = 0; !recording.channels.empty() && channel < recording.file.audio_channels; ++channel) {
      const bool used =
          std::find(recording.channels.begin(), recording.channels.end(), channel) != recording.channels.end();
      std::string& list = used ? taken : others;
      list += (list.empty() ? "" : ",") + std::to_string(channel + 1);
    }
    std::string inside;
    if (!taken.empty()) {
      inside = "            <audio-channel-source srcCh=\"" + taken + "\"/>\n";
      if (!others.empty()) inside += "            <audio-channel-source srcCh=\"" + others + "\" enabled=\"0\"/>\n";
    }
    xml += Angle(recording_id(n), label, recording_assets[n], *recording_files[n], recording_times[n], clock,
                 recording_files[n]->has_video ? " srcEnable=\"audio\"" : "", inside);
  }
  xml += "      </multicam>\n    </media>\n  </resources>\n";

  // A conversation's sound is its microphones': the first one's rate.
  const MediaFile& sound_file = conversation && !recordings.empty() ? recordings.front().file : project.clip1;
  xml +=
      "  <library>\n    <event name=\"Varnello\">\n      <project name=\"" + XmlEscaped(project.name) + "\">\n";
  xml += "        <sequence format=\"" + std::string(kFormatId) + "\" duration=\"" + clock(frames) +
         "\" tcStart=\"0s\" tcFormat=\"" + tc_format + "\" audioLayout=\"" +
         (!conversation && project.clip1.audio_channels == 1 ? "mono" : "stereo") + "\" audioRate=\"" +
         AudioRateName(sound_file.audio_rate) + "\">\n          <spine>\n";
  const bool controls_sound = ProgramSoundIsControls(project);
  const std::vector<SwitchMarker> markers = SwitchMarkers(report);
  auto next_marker = markers.begin();
  for (const Stretch& s : report.segments) {
    AngleOf(project, s.source);  // a source the project has
    const std::string angle = angle_id(static_cast<size_t>(s.source - 1));
    xml += "            <mc-clip ref=\"" + multicam_id + "\" offset=\"" + clock(s.first_frame) + "\" name=\"" +
           XmlEscaped(project.name) + "\" start=\"" + clock(s.first_frame) + "\" duration=\"" +
           clock(s.last_frame - s.first_frame + 1) + "\">\n";
    if (conversation) {
      // The camera's pictures over every microphone in the program: they play together.
      xml += "              <mc-source angleID=\"" + angle + "\" srcEnable=\"video\"/>\n";
      for (size_t n = 0; n < recordings.size(); ++n)
        if (recordings[n].in_program)
          xml += "              <mc-source angleID=\"" + recording_id(n) + "\" srcEnable=\"audio\"/>\n";
    } else if (controls_sound) {
      xml += "              <mc-source angleID=\"" + angle + "\" srcEnable=\"video\"/>\n";
      xml += "              <mc-source angleID=\"control\" srcEnable=\"audio\"/>\n";
    } else if (angle == "clip1" && sound) {
      xml += "              <mc-source angleID=\"clip1\" srcEnable=\"all\"/>\n";
    } else {
      xml += "              <mc-source angleID=\"" + angle + "\" srcEnable=\"video\"/>\n";
      if (sound) xml += "              <mc-source angleID=\"clip1\" srcEnable=\"audio\"/>\n";
    }
    for (size_t n = 0; &s == &report.segments.front() && n < recordings.size(); ++n)
      if (!recordings[n].in_program && recording_files[n] == &recordings[n].file)
        xml += UnheardControl(recording_assets[n], recordings[n].file, recording_times[n], clock, frames);
    for (; next_marker != markers.end() && next_marker->frame <= s.last_frame; ++next_marker)
      xml += "              <marker start=\"" + clock(next_marker->frame) + "\" duration=\"" + clock(1) +
             "\" value=\"" + XmlEscaped(next_marker->name) + "\"/>\n";
    xml += "            </mc-clip>\n";
  }
  xml += "          </spine>\n        </sequence>\n      </project>\n    </event>\n  </library>\n</fcpxml>\n";
  return xml;
}

const ExportFormat kFcpxmlExport = {"fcpxml", {".fcpxml"}, "Final Cut Pro multicam", nullptr, FormatFcpxml};

}  // namespace cli::exports
