// The Kdenlive document is MLT XML laid out as Kdenlive writes it and
// looks for when it opens one:
// - the bin: a producer for each file with its bin id (kdenlive:id), its
//   folder (-1: the top) and its fingerprint (kdenlive:file_size and
//   kdenlive:file_hash, by which Kdenlive finds a moved file), listed in the
//   playlist main_bin, which also holds the document's properties
//   (kdenlive:docproperties.*: its version, the guides as JSON);
// - the tracks: each a tractor of two playlists (the second for mixes
//   between its clips), audio tracks first, the bottom one first, then the
//   video track, over a black background in the main tractor, with
//   Kdenlive's own mix and compositing between them; every clip on a track
//   a producer of its own that names its bin clip by id. A timeline clip
//   whose bin clip is missing is removed by Kdenlive as it opens the file.
// Clips are placed on whole frames of the output's rate: a file that
// starts between two frames is opened at the frame on screen at each cut,
// and its sound starts on the frame nearest its start.
#include "export/export_kdenlive.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/warnings.h"
#include "export/switch_markers.h"
#include "export/switch_report.h"
#include "export/text_escaping.h"

namespace cli::exports {
namespace {

// Kdenlive's bin ids: the cameras and the control file; a conversation's
// cameras from 2 on, then its microphones' files. 1 is its own.
constexpr const char* kClip1Id = "2";
constexpr const char* kClip2Id = "3";
constexpr const char* kControlId = "4";

// The document version Kdenlive 22.12 writes, and opens without converting.
constexpr const char* kDocumentVersion = "1.04";

std::string Property(const std::string& name, const std::string& value, const char* indent = "  ") {
  return std::string(indent) + "<property name=\"" + name + "\">" + XmlEscaped(value) + "</property>\n";
}

struct Fingerprint {
  int64_t size = 0;
  std::string md5;  // lower-case hex
};

// Kdenlive's fingerprint of a file: the MD5 of all of it up to 2,000,000
// bytes, else of its first and last 1,000,000 bytes. None where it cannot be read.
std::optional<Fingerprint> FingerprintOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  const std::streamoff span = size > 2000000 ? 1000000 : size;
  std::vector<char> bytes;
  auto read = [&](std::streamoff from, std::streamoff count) {
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(count));
    in.seekg(from);
    return static_cast<bool>(in.read(bytes.data() + at, count));
  };
  if (!read(0, span) || (span < size && !read(size - span, span))) return std::nullopt;
  uint8_t digest[16];
  av_md5_sum(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Fingerprint print{static_cast<int64_t>(size), ""};
  char hex[3];
  for (uint8_t byte : digest) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    print.md5 += hex;
  }
  return print;
}

// One clip on a track: at output frame `at`, `count` frames from the file's
// frame `in`, of the track's producer `producer` of bin clip `bin_id`.
struct Clip {
  std::string producer;
  const char* bin_id;
  int64_t at, in, count;
};

class Writer {
 public:
  explicit Writer(const EditorProject& project)
      : project_(project),
        num_(project.report.fps_numerator),
        den_(project.report.fps_denominator),
        frames_(project.report.segments.empty() ? 0 : project.report.segments.back().last_frame + 1),
        conversation_(!project.cameras.empty()),
        angles_(Angles(project)),
        recordings_(conversation_ ? Recordings(project) : std::vector<SoundRecording>{}) {
    // Kdenlive cuts a clip short where it would run past its bin clip's end:
    // each camera is at least as long as its cuts reach.
    reach_.assign(angles_.size(), 0);
    for (const Stretch& s : project.report.segments) {
      const MediaFile& file = AngleOf(project, s.source);
      const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, num_, den_), 0);
      int64_t& reach = reach_[AngleIndex(s.source)];
      reach = std::max<int64_t>(reach, in + s.last_frame - s.first_frame + 1);
    }
    // The bin's ids: the cameras' from 2, then each recording's that is a file of its own.
    int next = 2;
    for (size_t n = 0; n < angles_.size(); ++n) bin_ids_.push_back(std::to_string(next++));
    if (!conversation_) next = 4;  // the control's
    for (const SoundRecording& recording : recordings_) {
      auto camera = std::find_if(angles_.begin(), angles_.end(),
                                 [&](const MediaFile* a) { return a->path == recording.file.path; });
      recording_files_.push_back(camera != angles_.end() ? *camera : &recording.file);
      recording_bin_ids_.push_back(camera != angles_.end() ? bin_ids_[static_cast<size_t>(camera - angles_.begin())]
                                                           : std::to_string(next++));
    }
  }

  std::string Document() {
    const MediaFile& clip1 = project_.clip1;
    // The sound the output carries, and the control beside it where that is clip1's.
    const MediaFile* control = project_.control ? &*project_.control : nullptr;
    const bool control_sounds = control && project_.report.sound_source == "control";
    const MediaFile& sound = control_sounds ? *control : clip1;
    const char* sound_id = control_sounds ? kControlId : kClip1Id;

    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" producer=\"main_bin\" "
        "version=\"7.12.0\" title=\"" +
        XmlEscaped(project_.name) + "\">\n" + Profile();
    if (conversation_) return ConversationDocument(xml);
    xml += BinProducer("bin_clip1", clip1, kClip1Id, 0);
    xml += BinProducer("bin_clip2", project_.clip2, kClip2Id, 0);
    if (control) xml += BinProducer("bin_control", *control, kControlId, 1);
    // The tracks' indices from the bottom: the cuts above the sound, above the control where it has its own.
    const int cuts_track = control && !control_sounds ? 2 : 1;
    xml += MainBin(cuts_track);
    xml += BlackTrack();

    // Bottom to top: the control (muted where the output's sound is clip1's), the output's sound, the cuts.
    std::vector<std::string> tracks;
    std::vector<bool> audio;
    if (control && !control_sounds) {
      xml += SoundTrack("control", "control " + control->name, *control, kControlId, 1, true);
      tracks.push_back("track_control");
      audio.push_back(true);
    }
    xml += SoundTrack("sound", "sound " + sound.name, sound, sound_id, control_sounds ? 1 : 0);
    tracks.push_back("track_sound");
    audio.push_back(true);
    xml += CutsTrack();
    tracks.push_back("track_cuts");
    audio.push_back(false);

    return xml + MainTractor(tracks, audio);
  }

 private:
  // The black background under the tracks.
  std::string BlackTrack() const {
    return " <producer id=\"black_track\" in=\"0\" out=\"" + std::to_string(std::max<int64_t>(frames_, 1) - 1) +
           "\">\n" + Property("length", "2147483647") + Property("eof", "continue") + Property("resource", "black") +
           Property("aspect_ratio", "1") + Property("mlt_service", "color") + Property("mlt_image_format", "rgba") +
           Property("set.test_audio", "0") + " </producer>\n";
  }

  // The main tractor over the background and `tracks` (each an audio track
  // or not), each blended into the ones under it, and the document's end.
  std::string MainTractor(const std::vector<std::string>& tracks, const std::vector<bool>& audio) const {
    std::string xml =
        " <tractor id=\"main\" in=\"0\" out=\"" + std::to_string(std::max<int64_t>(frames_, 1) - 1) + "\">\n";
    xml += "  <track producer=\"black_track\"/>\n";
    for (const std::string& track : tracks) xml += "  <track producer=\"" + track + "\"/>\n";
    for (size_t t = 0; t < tracks.size(); ++t) xml += Blend(t + 1, audio[t]);
    return xml + " </tractor>\n</mlt>\n";
  }

  // Index in angles_ of a segment's source (from 1).
  size_t AngleIndex(int source) const { return conversation_ ? static_cast<size_t>(source - 1) : source == 2 ? 1 : 0; }

  // A conversation's document after its profile (`xml`): every camera and
  // microphone file in the bin; each microphone on an audio track of its
  // own, lined up, muted where it is not in the program; the cuts above.
  std::string ConversationDocument(std::string xml) {
    for (size_t n = 0; n < angles_.size(); ++n)
      xml += BinProducer("bin_clip" + std::to_string(n + 1), *angles_[n], bin_ids_[n].c_str(), 0);
    for (size_t n = 0; n < recordings_.size(); ++n)
      if (recording_files_[n] == &recordings_[n].file)
        xml += BinProducer("bin_sound" + std::to_string(n + 1), recordings_[n].file, recording_bin_ids_[n].c_str(), 1);
    const int cuts_track = static_cast<int>(recordings_.size()) + 1;
    xml += MainBin(cuts_track);
    xml += BlackTrack();
    std::vector<std::string> tracks;
    std::vector<bool> audio;
    // The first microphone is the audio track nearest the cuts.
    for (size_t k = recordings_.size(); k-- > 0;) {
      const SoundRecording& recording = recordings_[k];
      const std::string name = "microphone" + std::to_string(k + 1);
      xml += SoundTrack(name, RecordingLabel(recording), *recording_files_[k], recording_bin_ids_[k].c_str(),
                        recording_files_[k] == &recording.file ? 1 : 0, !recording.in_program, recording.channels);
      tracks.push_back("track_" + name);
      audio.push_back(true);
    }
    xml += CutsTrack();
    tracks.push_back("track_cuts");
    audio.push_back(false);
    return xml + MainTractor(tracks, audio);
  }

  std::string Profile() const {
    const MediaFile& clip1 = project_.clip1;
    const int aspect = std::gcd(clip1.width, clip1.height);
    // Interlaced clip1 (AVFieldOrder: 2 and 5 show the top field first); unknown counts as progressive.
    const int fields = project_.clip1_field_order;
    const bool interlaced = fields >= 2;
    char description[64];
    std::snprintf(description, sizeof description, "%dx%d %.2ffps", clip1.width, clip1.height,
                  static_cast<double>(num_) / den_);
    return " <profile description=\"" + std::string(description) + "\" width=\"" + std::to_string(clip1.width) +
           "\" height=\"" + std::to_string(clip1.height) + "\" progressive=\"" + (interlaced ? "0" : "1") + "\"" +
           (interlaced ? std::string(" top_field_first=\"") + (fields == 2 || fields == 5 ? "1" : "0") + "\"" : "") +
           " sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" +
           std::to_string(aspect ? clip1.width / aspect : 1) + "\" display_aspect_den=\"" +
           std::to_string(aspect ? clip1.height / aspect : 1) + "\" frame_rate_num=\"" + std::to_string(num_) +
           "\" frame_rate_den=\"" + std::to_string(den_) + "\" colorspace=\"" + (clip1.height >= 720 ? "709" : "601") +
           "\"/>\n";
  }

  // The file's whole length in output frames: a camera's pictures, a sound's samples.
  int64_t LengthOf(const MediaFile& file) const {
    int64_t length = file.frames;
    if (file.has_video && file.file_frames > 0) {
      const probe::Fraction own = OwnRate(file, num_, den_);
      length = file.file_frames * own.den * num_ / (own.num * static_cast<int64_t>(den_));
    } else if (!file.has_video && file.audio_rate > 0) {
      const int64_t per = static_cast<int64_t>(file.audio_rate) * den_;
      length = (file.audio_samples * num_ + per - 1) / per;
    }
    int64_t reach = 0;
    for (size_t n = 0; n < angles_.size(); ++n)
      if (&file == angles_[n]) reach = reach_[n];
    return std::max<int64_t>({length, reach, 1});
  }

  // The properties that make a producer Kdenlive's clip of `file`.
  std::string ClipProperties(const MediaFile& file, const char* bin_id, int clip_type, int64_t length) const {
    // Kdenlive and melt open the resource by that very name: one that XML cannot carry is refused, not changed.
    if (!XmlCarriesExactly(file.path))
      throw std::runtime_error(VisiblyEscaped(file.path) +
                               ": a Kdenlive project cannot name this file, whose name holds a control character or "
                               "bytes that are not UTF-8; rename it or choose another --format");
    std::string xml = Property("length", std::to_string(length)) + Property("eof", "pause") +
                      Property("resource", file.path) + Property("mlt_service", "avformat") +
                      Property("kdenlive:clipname", "") + Property("kdenlive:clip_type", std::to_string(clip_type)) +
                      Property("kdenlive:folderid", "-1") + Property("kdenlive:id", bin_id);
    auto known = fingerprints_.find(file.path);
    if (known == fingerprints_.end()) known = fingerprints_.emplace(file.path, FingerprintOf(file.path)).first;
    if (const std::optional<Fingerprint>& print = known->second)
      xml += Property("kdenlive:file_size", std::to_string(print->size)) + Property("kdenlive:file_hash", print->md5);
    return xml;
  }

  // A bin clip: clip_type 0 for pictures and sound, 1 for sound alone.
  std::string BinProducer(const std::string& id, const MediaFile& file, const char* bin_id, int clip_type) {
    const int64_t length = LengthOf(file);
    lengths_.push_back({id, length});
    return " <producer id=\"" + id + "\" in=\"0\" out=\"" + std::to_string(length - 1) + "\">\n" +
           ClipProperties(file, bin_id, clip_type, length) + " </producer>\n";
  }

  std::string Guides() const {
    std::string json = "[\n";
    const std::vector<SwitchMarker> markers = SwitchMarkers(project_.report);
    for (size_t n = 0; n < markers.size(); ++n)
      json += "    {\n        \"comment\": " + JsonQuoted(markers[n].name) +
              ",\n        \"pos\": " + std::to_string(markers[n].frame) + ",\n        \"type\": 0\n    }" +
              (n + 1 < markers.size() ? "," : "") + "\n";
    return json + "]\n";
  }

  // The bin's playlist and the document's properties, as Kdenlive writes them.
  std::string MainBin(int cuts_track) const {
    const std::string p = "kdenlive:docproperties.";
    // An id of its own for each cut of these files (Kdenlive keys its caches by it).
    uint64_t id = 1469598103934665603ull;
    for (const std::string& text : {project_.clip1.path, project_.clip2.path, project_.report.settings})
      for (unsigned char c : text) id = (id ^ c) * 1099511628211ull;
    for (const Stretch& s : project_.report.segments)
      id = (id ^ static_cast<uint64_t>(s.first_frame)) * 1099511628211ull;
    std::string xml = " <playlist id=\"main_bin\">\n";
    xml += Property(p + "activeTrack", std::to_string(cuts_track)) + Property(p + "audioChannels", "2") +
           Property(p + "audioTarget", std::to_string(cuts_track - 1)) + Property(p + "compositing", "1") +
           Property(p + "documentid", std::to_string(id % 10000000000000ull)) + Property(p + "enableproxy", "0") +
           Property(p + "generateproxy", "0") + Property(p + "kdenliveversion", "22.12.3") +
           Property(p + "position", "0") + Property(p + "version", kDocumentVersion) +
           Property(p + "videoTarget", std::to_string(cuts_track)) + Property(p + "zonein", "0") +
           Property(p + "zoneout", std::to_string(std::max<int64_t>(frames_, 1) - 1)) +
           Property(p + "guides", Guides()) + Property("kdenlive:expandedFolders", "") +
           Property("kdenlive:documentnotes", "") + Property("xml_retain", "1");
    for (const auto& [id_of, length] : lengths_)
      xml += "  <entry producer=\"" + id_of + "\" in=\"0\" out=\"" + std::to_string(length - 1) + "\"/>\n";
    return xml + " </playlist>\n";
  }

  // A track's own producer of a bin clip: its pictures or its sound alone.
  // `channels` (from 0), where given, are the sound's alone, on its first channels.
  std::string TrackProducer(const std::string& id, const MediaFile& file, const char* bin_id, bool sound, int clip_type,
                            const std::vector<int>& channels = {}) const {
    const int64_t length = LengthOf(file);
    std::string map;
    if (!channels.empty()) {
      map = "  <filter>\n" + Property("mlt_service", "audiomap", "   ");
      for (size_t n = 0; n < std::max<size_t>(channels.size(), 2); ++n)
        map += Property(std::to_string(n), std::to_string(channels[std::min(n, channels.size() - 1)]), "   ");
      map += "  </filter>\n";
    }
    return " <producer id=\"" + id + "\" in=\"0\" out=\"" + std::to_string(length - 1) + "\">\n" +
           ClipProperties(file, bin_id, clip_type, length) + Property("set.test_audio", sound ? "0" : "1") +
           Property("set.test_image", sound ? "1" : "0") + map + " </producer>\n";
  }

  // The clips in the order of their frames, with blanks between.
  static std::string Entries(const std::vector<Clip>& clips) {
    std::string xml;
    int64_t next = 0;
    for (const Clip& c : clips) {
      if (c.count <= 0) continue;
      if (c.at > next) xml += "  <blank length=\"" + std::to_string(c.at - next) + "\"/>\n";
      xml += "  <entry producer=\"" + c.producer + "\" in=\"" + std::to_string(c.in) + "\" out=\"" +
             std::to_string(c.in + c.count - 1) + "\">\n" + Property("kdenlive:id", c.bin_id, "   ") + "  </entry>\n";
      next = c.at + c.count;
    }
    return xml;
  }

  // A track: a tractor of two playlists, the first holding `xml_entries`.
  // A muted sound track hides its sound too, as Kdenlive mutes one.
  std::string TrackTractor(const std::string& name, const std::string& title, bool sound,
                           const std::string& xml_entries, bool muted = false) const {
    const char* hide = muted ? "both" : sound ? "video" : "audio";
    std::string xml = " <playlist id=\"" + name + "_a\">\n" +
                      (sound ? Property("kdenlive:audio_track", "1") : std::string()) + xml_entries +
                      " </playlist>\n <playlist id=\"" + name + "_b\">\n" +
                      (sound ? Property("kdenlive:audio_track", "1") : std::string()) + " </playlist>\n";
    xml += " <tractor id=\"track_" + name + "\" in=\"0\" out=\"" + std::to_string(std::max<int64_t>(frames_, 1) - 1) +
           "\">\n" + (sound ? Property("kdenlive:audio_track", "1") : std::string()) +
           Property("kdenlive:track_name", title) + Property("kdenlive:trackheight", "74") +
           Property("kdenlive:timeline_active", "1") + Property("kdenlive:collapsed", "0") + "  <track producer=\"" +
           name + "_a\" hide=\"" + hide + "\"/>\n  <track producer=\"" + name + "_b\" hide=\"" + hide + "\"/>\n" +
           " </tractor>\n";
    return xml;
  }

  // The file's sound under the output: from where it starts (or the output's
  // first frame), until it or the output ends.
  std::string SoundTrack(const std::string& name, const std::string& title, const MediaFile& file, const char* bin_id,
                         int clip_type, bool muted = false, const std::vector<int>& channels = {}) const {
    const std::string producer = name + "_clip";
    // Its start to the nearest output frame: the sound within half a frame of where the output has it.
    const int64_t start =
        std::llround(static_cast<double>(file.start.num) * num_ / (static_cast<double>(file.start.den) * den_));
    const int64_t at = std::min(std::max<int64_t>(start, 0), frames_);
    const int64_t in = std::max<int64_t>(-start, 0);
    const int64_t count =
        file.audio_channels > 0 ? std::max<int64_t>(std::min(frames_ - at, LengthOf(file) - in), 0) : 0;
    return TrackProducer(producer, file, bin_id, true, clip_type, channels) +
           TrackTractor(name, title, true, Entries({{producer, bin_id, at, in, count}}), muted);
  }

  // Each segment of the report as a clip of its camera, from where the cut opens it.
  std::string CutsTrack() const {
    const SwitchReport& r = project_.report;
    std::vector<Clip> cuts;
    for (const Stretch& s : r.segments) {
      const size_t n = AngleIndex(s.source);
      const MediaFile& file = AngleOf(project_, s.source);
      const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, num_, den_), 0);
      cuts.push_back({"cuts_clip" + std::to_string(n + 1), bin_ids_[n].c_str(), s.first_frame, in,
                      s.last_frame - s.first_frame + 1});
    }
    std::string producers;
    for (size_t n = 0; n < angles_.size(); ++n)
      producers += TrackProducer("cuts_clip" + std::to_string(n + 1), *angles_[n], bin_ids_[n].c_str(), false, 0);
    return producers + TrackTractor("cuts", "cuts", false, Entries(cuts));
  }

  // Kdenlive's blend of track `index` over those below: its sound summed, its pictures laid over.
  static std::string Blend(size_t index, bool sound) {
    std::string xml = "  <transition id=\"blend" + std::to_string(index) + "\">\n" + Property("a_track", "0", "   ") +
                      Property("b_track", std::to_string(index), "   ");
    if (sound)
      xml += Property("mlt_service", "mix", "   ") + Property("kdenlive_id", "mix", "   ") +
             Property("internal_added", "237", "   ") + Property("always_active", "1", "   ") +
             Property("accepts_blanks", "1", "   ") + Property("sum", "1", "   ");
    else
      xml += Property("compositing", "0", "   ") + Property("distort", "0", "   ") +
             Property("rotate_center", "0", "   ") + Property("mlt_service", "qtblend", "   ") +
             Property("kdenlive_id", "qtblend", "   ") + Property("internal_added", "237", "   ") +
             Property("always_active", "1", "   ");
    return xml + "  </transition>\n";
  }

  const EditorProject& project_;
  const unsigned num_, den_;
  const int64_t frames_;
  const bool conversation_;
  const std::vector<const MediaFile*> angles_;
  const std::vector<SoundRecording> recordings_;  // a conversation's
  std::vector<int64_t> reach_;                    // one past the last frame of each camera that a cut shows
  std::vector<std::string> bin_ids_, recording_bin_ids_;
  std::vector<const MediaFile*> recording_files_;         // each recording's file, a camera's for its own sound
  std::vector<std::pair<std::string, int64_t>> lengths_;  // each bin producer's length
  mutable std::map<std::string, std::optional<Fingerprint>> fingerprints_;  // by path, each file read once
};

}  // namespace

std::string FormatKdenlive(const EditorProject& project) {
  // A clip at another rate than the project's shows, at each frame, the
  // picture nearest that frame's time: at times the one after the command's.
  const unsigned num = project.report.fps_numerator, den = project.report.fps_denominator;
  for (const MediaFile* file : Angles(project)) {
    if (file->file_frames <= 0) continue;
    const probe::Fraction own = OwnRate(*file, num, den);
    if (own.num * den == own.den * num) continue;
    char rates[96];
    std::snprintf(rates, sizeof rates, ": %lld/%lld fps in a %u/%u fps Kdenlive project",
                  static_cast<long long>(own.num), static_cast<long long>(own.den), num, den);
    common::WarnOnce(VisiblyEscaped(file->path) + rates +
                     ": Kdenlive shows the picture nearest each frame's time, at times the one after the command's "
                     "(the .mlt export shows the command's)");
  }
  return Writer(project).Document();
}

const ExportFormat kKdenliveExport = {"kdenlive", {".kdenlive"}, "Kdenlive", nullptr, FormatKdenlive};

}  // namespace cli::exports
