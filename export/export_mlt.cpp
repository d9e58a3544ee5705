// An MLT XML project as Shotcut writes its own, so that Shotcut opens it as
// an edit on its timeline, and melt renders it as the command renders the cut.
// The bin (the playlist "main_bin") holds each file; the tractor marked as
// Shotcut's holds the black background, a video track of the cuts whose own
// sound is muted, the output's sound on an audio track and, where the
// control is a recording of its own that the output does not carry, that
// recording lined up on a muted audio track of its own (a conversation's
// microphones each on a track of its own, heard together); Shotcut's
// transitions mix each track's sound and blend each video track over the
// ones below, and a marker at each switch names the pause behind it.
// A tractor takes each frame's picture from the highest track that has one:
// the cuts.
//
// Each file is a chain counted in output frames from its first picture (a
// cut's in and out are the file's own frames), whose time remap gives, for
// each of its frames, the file's time then: MLT's producer alone can start
// a file only on a whole output frame, and picks the file's frame nearest
// to a time where the command shows the one on screen; the remap picks the
// one on screen, at any offset. A cut that opens a file before it starts
// holds its first picture there: the chain begins with that many frames of it.
// MLT names files by absolute path, not by URL: tab and newline in a name are
// character references, and a name XML cannot carry is refused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include "export/editor_exports.h"
#include "export/switch_markers.h"

namespace cli::exports {
namespace {

std::string Property(const std::string& name, const std::string& value, const std::string& indent = "    ") {
  return indent + "<property name=\"" + name + "\">" + XmlEscaped(value) + "</property>\n";
}

// Seconds to the nanosecond, for the remap's keyframes.
std::string Seconds(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", seconds);
  return text;
}

double SecondsOf(probe::Fraction f) { return static_cast<double>(f.num) / static_cast<double>(f.den); }

// How long the file lasts from its first picture (its first sample, for sound alone).
double DurationOf(const MediaFile& file) {
  if (file.has_video) {
    if (file.file_frames > 0 && file.file_fps_numerator > 0)
      return static_cast<double>(file.file_frames) * file.file_fps_denominator / file.file_fps_numerator;
    if (file.fps_numerator > 0) return static_cast<double>(file.frames) * file.fps_denominator / file.fps_numerator;
  }
  return file.audio_rate > 0 ? static_cast<double>(file.audio_samples) / file.audio_rate : 0.0;
}

// A file as one chain: its frame q is output frame q - first - lead, where
// `first` is the output frame of the file's first picture's frame
// (SourceFrame at output frame 0, negated) and `lead` the frames of its
// first picture held before it.
class Chain {
 public:
  Chain(std::string id, const MediaFile& file, unsigned num, unsigned den)
      : id_(std::move(id)), file_(&file), num_(num), den_(den), at_zero_(SourceFrame(file, 0, num, den)) {
    // MLT opens the resource by that very name: one that XML cannot carry is refused, not changed.
    if (!XmlCarriesExactly(file.path))
      throw std::runtime_error(VisiblyEscaped(file.path) +
                               ": an MLT project cannot name this file, whose name holds a control character or "
                               "bytes that are not UTF-8; rename it or choose another --format");
    // The output frames the file has a picture (or sound) for: up to the
    // last whose time is before the file's end.
    const double end = (DurationOf(file) + SecondsOf(file.start) - SecondsOf(file.tolerance)) * num / den;
    last_covered_ = static_cast<int64_t>(std::ceil(end - 1e-6)) - 1;
  }

  // The chain shows output frame `frame` from its own start on.
  void Opens(int64_t frame) { lead_ = std::max(lead_, -(at_zero_ + frame)); }

  const std::string& id() const { return id_; }
  int64_t FrameAt(int64_t output_frame) const { return output_frame + at_zero_ + lead_; }
  // The first output frame that the file covers (0 for one that starts before the output), and the last.
  int64_t FirstCovered() const { return std::max<int64_t>(-at_zero_, 0); }
  int64_t LastCovered() const { return last_covered_; }
  // The file's own first frame, and its last, as the chain counts them.
  int64_t FileIn() const { return lead_; }
  int64_t FileOut() const { return std::max(FrameAt(last_covered_), lead_); }

  // `filters`: the chain's own, after its time remap.
  std::string Xml(int64_t last_used, const std::string& filters = "") const {
    const int64_t length = std::max(FileOut(), last_used) + 1;
    const double start = SecondsOf(file_->start);
    // A picture counts as on screen from its stored start less the rounding
    // of the file's times, as the command takes it, and one that starts
    // exactly then is on screen: 0.1 us more keeps the sum's rounding on that side.
    const double tolerance = SecondsOf(file_->tolerance);
    auto time_at = [&](int64_t q) {
      return static_cast<double>(q - at_zero_ - lead_) * den_ / num_ - start + tolerance + 1e-7;
    };
    std::string map;
    if (lead_ > 0) map += "0=0;" + (lead_ > 1 ? std::to_string(lead_ - 1) + "=0;" : "");
    map += std::to_string(lead_) + "=" + Seconds(time_at(lead_)) + ";" + std::to_string(length) + "=" +
           Seconds(time_at(length));
    return "  <chain id=\"" + id_ + "\" out=\"" + std::to_string(length - 1) + "\">\n" +
           Property("length", std::to_string(length)) + Property("eof", "pause") + Property("resource", file_->path) +
           Property("mlt_service", "avformat") + Property("seekable", "1") + Property("shotcut:caption", file_->name) +
           "    <link>\n" + Property("mlt_service", "timeremap", "      ") + Property("map", map, "      ") +
           Property("image_mode", "nearest", "      ") + "    </link>\n" + filters + "  </chain>\n";
  }

 private:
  std::string id_;
  const MediaFile* file_;
  unsigned num_, den_;
  int64_t at_zero_;  // SourceFrame at output frame 0
  int64_t lead_ = 0;
  int64_t last_covered_ = 0;
};

// The chain's sound as `channels` (from 0) alone, on its first channels in
// their order (one channel on both of a stereo pair): MLT's channel map. MLT
// hands a filter the file's sound at the channel count the output asks for:
// a recorder of more channels than that is mixed down before the map sees it.
std::string ChannelMap(const std::vector<int>& channels) {
  std::string xml = "    <filter>\n" + Property("mlt_service", "audiomap", "      ");
  const size_t mapped = std::max<size_t>(channels.size(), 2);
  for (size_t n = 0; n < mapped; ++n)
    xml += Property(std::to_string(n), std::to_string(channels[std::min(n, channels.size() - 1)]), "      ");
  return xml + "    </filter>\n";
}

std::string Entry(const std::string& producer, int64_t first, int64_t last) {
  return "    <entry producer=\"" + producer + "\" in=\"" + std::to_string(first) + "\" out=\"" + std::to_string(last) +
         "\"/>\n";
}

std::string Blank(int64_t frames) { return "    <blank length=\"" + std::to_string(frames) + "\"/>\n"; }

// A sound track's playlist: the file's sound where it has some within the
// output, silence before.
std::string SoundPlaylist(const std::string& id, const std::string& name, const Chain& chain, int64_t frames) {
  std::string xml =
      "  <playlist id=\"" + id + "\">\n" + Property("shotcut:audio", "1") + Property("shotcut:name", name);
  const int64_t first = std::min(chain.FirstCovered(), frames), last = std::min(chain.LastCovered(), frames - 1);
  if (first > 0) xml += Blank(first);
  if (first <= last) xml += Entry(chain.id(), chain.FrameAt(first), chain.FrameAt(last));
  return xml + "  </playlist>\n";
}

std::string Transition(int b_track, const std::string& service) {
  std::string xml = "    <transition>\n" + Property("a_track", "0", "      ") +
                    Property("b_track", std::to_string(b_track), "      ") + Property("mlt_service", service, "      ");
  if (service == "mix") xml += Property("always_active", "1", "      ") + Property("sum", "1", "      ");
  // The lowest video track has only the background under it: Shotcut leaves its blend off.
  if (service != "mix") xml += Property("threads", "0", "      ") + Property("disable", "1", "      ");
  return xml + "    </transition>\n";
}

// Shotcut's markers: a list of properties on the main tractor, each a point at one frame.
std::string Markers(const SwitchReport& report) {
  const std::vector<SwitchMarker> markers = SwitchMarkers(report);
  if (markers.empty()) return "";
  std::string xml = "    <properties name=\"shotcut:markers\">\n";
  for (size_t i = 0; i < markers.size(); ++i) {
    const std::string frame = std::to_string(markers[i].frame);
    xml += "      <properties name=\"" + std::to_string(i) + "\">\n" + Property("text", markers[i].name, "        ") +
           Property("start", frame, "        ") + Property("end", frame, "        ") +
           Property("color", "#008000", "        ") + "      </properties>\n";
  }
  return xml + "    </properties>\n";
}

}  // namespace

std::string FormatMlt(const EditorProject& project) {
  const SwitchReport& report = project.report;
  const MediaFile& clip1 = project.clip1;
  const unsigned num = report.fps_numerator, den = report.fps_denominator;
  const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
  const int64_t last = std::max<int64_t>(frames - 1, 0);
  const int aspect = std::gcd(clip1.width, clip1.height);
  // Interlaced clip1 (AVFieldOrder: 2 and 5 show the top field first): melt
  // keeps the fields as the command does; unknown counts as progressive.
  const int fields = project.clip1_field_order;
  const bool interlaced = fields >= 2;

  // A chain for each camera (clip1, clip2, ...), then the control's or each
  // recording's that is a file of its own (sound1, ...); a camera's own
  // sound is its camera's chain.
  const bool conversation = !project.cameras.empty();
  const std::vector<const MediaFile*> angles = Angles(project);
  const std::vector<SoundRecording> recordings = conversation ? Recordings(project) : std::vector<SoundRecording>{};
  std::vector<Chain> chains;
  for (size_t n = 0; n < angles.size(); ++n) chains.emplace_back("clip" + std::to_string(n + 1), *angles[n], num, den);
  if (project.control && !conversation) chains.emplace_back("control", *project.control, num, den);
  std::vector<size_t> recording_chains;
  for (size_t n = 0; n < recordings.size(); ++n) {
    auto camera = std::find_if(angles.begin(), angles.end(),
                               [&](const MediaFile* a) { return a->path == recordings[n].file.path; });
    if (camera != angles.end()) {
      recording_chains.push_back(static_cast<size_t>(camera - angles.begin()));
    } else {
      recording_chains.push_back(chains.size());
      chains.emplace_back("sound" + std::to_string(n + 1), recordings[n].file, num, den);
    }
  }
  auto chain_of = [&](const Stretch& s) -> size_t {
    AngleOf(project, s.source);  // a source the project has
    return static_cast<size_t>(conversation ? s.source - 1 : s.source == 2 ? 1 : 0);
  };
  for (const Stretch& s : report.segments) chains[chain_of(s)].Opens(s.first_frame);
  // The output's sound: the control's recording, a camera's own where the control is one.
  const bool control_sound = report.sound_source == "control";
  const size_t sound = control_sound && project.control                           ? 2
                       : control_sound && report.sound_path == project.clip2.path ? 1
                                                                                  : 0;
  std::vector<int64_t> last_used(chains.size(), 0);
  for (const Stretch& s : report.segments) {
    const size_t c = chain_of(s);
    last_used[c] = std::max(last_used[c], chains[c].FrameAt(s.last_frame));
  }
  for (size_t c = 0; c < chains.size(); ++c)
    last_used[c] = std::max(last_used[c], chains[c].FrameAt(std::min(chains[c].LastCovered(), last)));

  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" title=\"" +
                    XmlEscaped(project.name) + "\" producer=\"main_bin\">\n";
  xml += "  <profile description=\"" + XmlEscaped(clip1.name) + "\" width=\"" + std::to_string(clip1.width) +
         "\" height=\"" + std::to_string(clip1.height) + "\" progressive=\"" + (interlaced ? "0" : "1") + "\"" +
         (interlaced ? std::string(" top_field_first=\"") + (fields == 2 || fields == 5 ? "1" : "0") + "\"" : "") +
         " sample_aspect_num=\"1\" " + "sample_aspect_den=\"1\" display_aspect_num=\"" +
         std::to_string(aspect ? clip1.width / aspect : 1) + "\" display_aspect_den=\"" +
         std::to_string(aspect ? clip1.height / aspect : 1) + "\" frame_rate_num=\"" + std::to_string(num) +
         "\" frame_rate_den=\"" + std::to_string(den) + "\" colorspace=\"" + (clip1.height >= 720 ? "709" : "601") +
         "\"/>\n";
  for (size_t c = 0; c < chains.size(); ++c) {
    // A recording that takes some of its file's channels hears them alone, mapped onto the first ones.
    std::string channels;
    for (size_t n = 0; n < recordings.size(); ++n)
      if (recording_chains[n] == c && !recordings[n].channels.empty()) channels = ChannelMap(recordings[n].channels);
    xml += chains[c].Xml(last_used[c], channels);
  }

  // The bin: each file from its first frame to its last.
  xml += "  <playlist id=\"main_bin\">\n" + Property("xml_retain", "1");
  for (const Chain& chain : chains) xml += Entry(chain.id(), chain.FileIn(), chain.FileOut());
  xml += "  </playlist>\n";

  const std::string span = " in=\"0\" out=\"" + std::to_string(last) + "\"";
  xml += "  <producer id=\"black\"" + span + ">\n" + Property("length", std::to_string(last + 1)) +
         Property("eof", "pause") + Property("resource", "0") + Property("aspect_ratio", "1") +
         Property("mlt_service", "color") + Property("mlt_image_format", "rgba") + Property("set.test_audio", "0") +
         "  </producer>\n";
  xml += "  <playlist id=\"background\">\n" + Entry("black", 0, last) + "  </playlist>\n";

  xml += "  <playlist id=\"cuts\">\n" + Property("shotcut:video", "1") + Property("shotcut:name", "cuts");
  for (const Stretch& s : report.segments) {
    const Chain& chain = chains[chain_of(s)];
    xml += Entry(chain.id(), chain.FrameAt(s.first_frame), chain.FrameAt(s.last_frame));
  }
  xml += "  </playlist>\n";
  // Each id names one element: MLT keeps one service for an id, so a track's
  // playlist named as a chain would stand for that chain.
  if (conversation) {
    // Each microphone on a track of its own, lined up; those in the program heard together.
    for (size_t n = 0; n < recordings.size(); ++n)
      xml += SoundPlaylist("microphone" + std::to_string(n + 1), RecordingLabel(recordings[n]),
                           chains[recording_chains[n]], frames);
    xml += "  <tractor id=\"main\" title=\"" + XmlEscaped(project.name) + "\"" + span + ">\n" +
           Property("shotcut", "1") + Markers(report);
    xml += "    <track producer=\"background\"/>\n    <track producer=\"cuts\" hide=\"audio\"/>\n";
    for (size_t n = 0; n < recordings.size(); ++n)
      xml += "    <track producer=\"microphone" + std::to_string(n + 1) + "\" hide=\"" +
             (recordings[n].in_program ? "video" : "both") + "\"/>\n";
    xml += Transition(1, "mix") + Transition(1, "frei0r.cairoblend");
    for (size_t n = 0; n < recordings.size(); ++n) xml += Transition(static_cast<int>(n) + 2, "mix");
    return xml + "  </tractor>\n</mlt>\n";
  }
  const MediaFile& sound_file = sound == 2 ? *project.control : sound == 1 ? project.clip2 : clip1;
  xml += SoundPlaylist("sound", "sound " + sound_file.name, chains[sound], frames);
  const bool control_track = project.control && sound != 2;
  if (control_track) xml += SoundPlaylist("control_sound", "control " + project.control->name, chains[2], frames);

  xml += "  <tractor id=\"main\" title=\"" + XmlEscaped(project.name) + "\"" + span + ">\n" + Property("shotcut", "1") +
         Markers(report);
  xml +=
      "    <track producer=\"background\"/>\n    <track producer=\"cuts\" hide=\"audio\"/>\n"
      "    <track producer=\"sound\" hide=\"video\"/>\n";
  // Where the output carries another sound, the control's track is muted.
  if (control_track) xml += "    <track producer=\"control_sound\" hide=\"both\"/>\n";
  xml += Transition(1, "mix") + Transition(1, "frei0r.cairoblend") + Transition(2, "mix");
  if (control_track) xml += Transition(3, "mix");
  return xml + "  </tractor>\n</mlt>\n";
}

const ExportFormat kMltExport = {"mlt", {".mlt"}, "Shotcut project, which melt renders", nullptr, FormatMlt};

}  // namespace cli::exports
