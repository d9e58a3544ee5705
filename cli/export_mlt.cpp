// An MLT XML project, as Shotcut and Kdenlive open it and melt renders it.
// Two tracks: clip1 whole for its sound, under a playlist of cuts whose own
// sound is hidden. A tractor takes each frame's picture and sound from the
// highest track that has them, so the cuts give the picture, clip1 the sound.
// MLT names files by absolute path, not by URL: tab and newline in a name are
// character references, and a name XML cannot carry is refused.
#include <numeric>
#include <stdexcept>

#include "cli/editor_exports.h"

namespace cli {
namespace {

std::string Property(const std::string& name, const std::string& value) {
  return "    <property name=\"" + name + "\">" + XmlEscaped(value) + "</property>\n";
}

std::string Producer(const std::string& id, const MediaFile& file) {
  // MLT opens the resource by that very name: one that XML cannot carry is refused, not changed.
  if (!XmlCarriesExactly(file.path))
    throw std::runtime_error(VisiblyEscaped(file.path) +
                             ": an MLT project cannot name this file, whose name holds a control character or bytes "
                             "that are not UTF-8; rename it or choose another --format");
  return "  <producer id=\"" + id + "\" in=\"0\" out=\"" + std::to_string(file.frames - 1) + "\">\n" +
         Property("length", std::to_string(file.frames)) + Property("resource", file.path) +
         Property("mlt_service", "avformat") + "  </producer>\n";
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

  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" title=\"" +
                    XmlEscaped(project.name) + "\">\n";
  xml += "  <profile description=\"" + XmlEscaped(clip1.name) + "\" width=\"" + std::to_string(clip1.width) +
         "\" height=\"" + std::to_string(clip1.height) + "\" progressive=\"1\" sample_aspect_num=\"1\" " +
         "sample_aspect_den=\"1\" display_aspect_num=\"" + std::to_string(aspect ? clip1.width / aspect : 1) +
         "\" display_aspect_den=\"" + std::to_string(aspect ? clip1.height / aspect : 1) + "\" frame_rate_num=\"" +
         std::to_string(report.fps_numerator) + "\" frame_rate_den=\"" + std::to_string(report.fps_denominator) +
         "\" colorspace=\"" + (clip1.height >= 720 ? "709" : "601") + "\"/>\n";
  xml += Producer("clip1", clip1) + Producer("clip2", project.clip2);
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

}  // namespace cli
