// An MLT XML project, as Shotcut and Kdenlive open it and melt renders it.
// Two tracks: clip1 for its sound, under a playlist of cuts whose own
// sound is hidden. A tractor takes each frame's picture and sound from the
// highest track that has them, so the cuts give the picture, clip1 the sound.
// Each file is a chain whose time remap gives, for each output frame, the
// file's time then (the output's time less where the file starts on it):
// MLT's producer alone can start a file only on a whole output frame, and
// picks the file's frame nearest to a time where the command shows the one
// on screen; the remap picks the one on screen, at any offset.
// MLT names files by absolute path, not by URL: tab and newline in a name are
// character references, and a name XML cannot carry is refused.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "export/editor_exports.h"

namespace cli::exports {
namespace {

std::string Property(const std::string& name, const std::string& value) {
  return "    <property name=\"" + name + "\">" + XmlEscaped(value) + "</property>\n";
}

// Seconds to the nanosecond, for the remap's keyframes.
std::string Seconds(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", seconds);
  return text;
}

// The file as a chain `frames` output frames long, its frame p showing the
// file's picture on screen at p / fps - start: its first picture until then.
std::string Chain(const std::string& id, const MediaFile& file, int64_t frames, unsigned num, unsigned den) {
  // MLT opens the resource by that very name: one that XML cannot carry is refused, not changed.
  if (!XmlCarriesExactly(file.path))
    throw std::runtime_error(VisiblyEscaped(file.path) +
                             ": an MLT project cannot name this file, whose name holds a control character or bytes "
                             "that are not UTF-8; rename it or choose another --format");
  const int64_t length = std::max<int64_t>(frames, 1);
  const double start = static_cast<double>(file.start.num) / static_cast<double>(file.start.den);
  // A picture counts as on screen from its stored start less the rounding
  // of the file's times, as the command takes it, and one that starts
  // exactly then is on screen: 0.1 us more keeps the sum's rounding on that side.
  const double tolerance = static_cast<double>(file.tolerance.num) / static_cast<double>(file.tolerance.den);
  auto time_at = [&](int64_t p) { return static_cast<double>(p) * den / num - start + tolerance + 1e-7; };
  // The first output frame at or after the file's start.
  const int64_t started = std::min(std::max<int64_t>(-SourceFrame(file, 0, num, den), 0), length);
  std::string map;
  if (started > 0) map += "0=0;" + (started > 1 ? std::to_string(started - 1) + "=0;" : "");
  if (started < length)
    map += std::to_string(started) + "=" + Seconds(time_at(started)) + ";" + std::to_string(length) + "=" +
           Seconds(time_at(length));
  else
    map += std::to_string(length) + "=0";
  return "  <chain id=\"" + id + "\" out=\"" + std::to_string(length - 1) + "\">\n" +
         Property("length", std::to_string(length)) + Property("resource", file.path) +
         Property("mlt_service", "avformat") + "    <link>\n  " + Property("mlt_service", "timeremap") + "  " +
         Property("map", map) + "  " + Property("image_mode", "nearest") + "    </link>\n  </chain>\n";
}

std::string Entry(const std::string& producer, int64_t first, int64_t last) {
  return "    <entry producer=\"" + producer + "\" in=\"" + std::to_string(first) + "\" out=\"" + std::to_string(last) +
         "\"/>\n";
}

}  // namespace

std::string FormatMlt(const EditorProject& project) {
  const SwitchReport& report = project.report;
  const MediaFile& clip1 = project.clip1;
  const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
  const int aspect = std::gcd(clip1.width, clip1.height);
  // Interlaced clip1 (AVFieldOrder: 2 and 5 show the top field first): melt
  // keeps the fields as the command does; unknown counts as progressive.
  const int fields = project.clip1_field_order;
  const bool interlaced = fields >= 2;

  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" title=\"" +
                    XmlEscaped(project.name) + "\">\n";
  xml += "  <profile description=\"" + XmlEscaped(clip1.name) + "\" width=\"" + std::to_string(clip1.width) +
         "\" height=\"" + std::to_string(clip1.height) + "\" progressive=\"" + (interlaced ? "0" : "1") + "\"" +
         (interlaced ? std::string(" top_field_first=\"") + (fields == 2 || fields == 5 ? "1" : "0") + "\"" : "") +
         " sample_aspect_num=\"1\" " + "sample_aspect_den=\"1\" display_aspect_num=\"" +
         std::to_string(aspect ? clip1.width / aspect : 1) + "\" display_aspect_den=\"" +
         std::to_string(aspect ? clip1.height / aspect : 1) + "\" frame_rate_num=\"" +
         std::to_string(report.fps_numerator) + "\" frame_rate_den=\"" + std::to_string(report.fps_denominator) +
         "\" colorspace=\"" + (clip1.height >= 720 ? "709" : "601") + "\"/>\n";
  xml += Chain("clip1", clip1, frames, report.fps_numerator, report.fps_denominator) +
         Chain("clip2", project.clip2, frames, report.fps_numerator, report.fps_denominator);
  xml += "  <playlist id=\"sound\">\n" + Property("shotcut:name", "clip1 sound");
  if (frames > 0) xml += Entry("clip1", 0, frames - 1);
  xml += "  </playlist>\n  <playlist id=\"cuts\">\n" + Property("shotcut:name", "cuts");
  for (const Stretch& s : report.segments) xml += Entry(s.source == 2 ? "clip2" : "clip1", s.first_frame, s.last_frame);
  xml += "  </playlist>\n";
  xml += "  <tractor id=\"main\" in=\"0\" out=\"" + std::to_string(frames > 0 ? frames - 1 : 0) + "\">\n";
  xml += "    <multitrack>\n      <track producer=\"sound\" hide=\"video\"/>\n"
         "      <track producer=\"cuts\" hide=\"audio\"/>\n    </multitrack>\n  </tractor>\n</mlt>\n";
  return xml;
}

const ExportFormat kMltExport = {"mlt", {".mlt"}, "Shotcut, Kdenlive", nullptr, FormatMlt};

}  // namespace cli::exports
