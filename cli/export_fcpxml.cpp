// Final Cut Pro XML 1.9. The cameras are angles of one multicam clip, synced
// at their first frames; the project's spine is a run of mc-clips of it, one
// per segment, each showing one angle's video over clip1's sound, so that an
// editor can move a cut or switch an angle as with any angle cut.

#include "cli/editor_exports.h"

namespace cli {
namespace {

constexpr const char* kFormatId = "r1";
constexpr const char* kMulticamId = "r5";

// Turns a frame count into a time at the report's rate. Times in the document that come from frame
// counts pass through here, so cuts, offsets and durations share one time base and fall on frame
// boundaries.
struct Clock {
  unsigned num, den;
  std::string operator()(int64_t frames) const { return RationalSeconds(frames, num, den); }
};

// The sequence's audio rate, among those Final Cut names.
std::string AudioRateName(int rate) {
  // Any rate without a name of its own, including the 0 of a clip without audio, is written as
  // 48k.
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

// The duration comes from the caller because the two kinds of asset measure it differently:
// cameras by their frame count, the control by its sound converted to frames.
std::string Asset(const char* id, const MediaFile& file, const std::string& duration) {
  std::string xml = "    <asset id=\"" + std::string(id) + "\" name=\"" + XmlEscaped(file.name) +
                    "\" start=\"0s\" duration=\"" + duration + "\"";
  // The attributes for video and audio are written only for streams the file has. A control is
  // described without video, so its asset carries no format reference.
  if (file.has_video) xml += " hasVideo=\"1\" videoSources=\"1\" format=\"" + std::string(kFormatId) + "\"";
  if (file.audio_channels > 0)
    xml += " hasAudio=\"1\" audioSources=\"1\" audioChannels=\"" + std::to_string(file.audio_channels) +
           "\" audioRate=\"" + std::to_string(file.audio_rate) + "\"";
  return xml + ">\n      <media-rep kind=\"original-media\" src=\"" + XmlEscaped(file.url) + "\"/>\n    </asset>\n";
}

// Each angle holds one clip starting at 0s, so a time within the multicam is the same time within
// every file. The mc-clips in FormatFcpxml rely on this. The angle_id must match the angleID that
// their mc-source elements name.
std::string Angle(const char* angle_id, const std::string& label, const char* asset_id, const std::string& name,
                  const std::string& duration) {
  return "        <mc-angle name=\"" + XmlEscaped(label) + "\" angleID=\"" + angle_id + "\">\n" +
         "          <asset-clip ref=\"" + asset_id + "\" offset=\"0s\" name=\"" + XmlEscaped(name) +
         "\" start=\"0s\" duration=\"" + duration + "\" tcFormat=\"NDF\"/>\n        </mc-angle>\n";
}

// The control's sound in whole frames of clip1, so that its angle ends on a frame.
int64_t ControlFrames(const MediaFile& control, const Clock& clock) {
  // Guards the division below when the control has no audio rate.
  if (control.audio_rate <= 0) return 0;
  // Samples / rate * num / den, multiplied first and rounded down once: 441000 samples at 44100 Hz
  // last 10 seconds, which is 250 frames at 25/1, and 299 at 30000/1001, where the exact value is
  // about 299.7.
  return control.audio_samples * clock.num / (static_cast<int64_t>(control.audio_rate) * clock.den);
}

}  // namespace

std::string FormatFcpxml(const EditorProject& project) {
  const SwitchReport& report = project.report;
  const Clock clock{report.fps_numerator, report.fps_denominator};
  // last_frame is inclusive, so the length is one more. Without segments the sequence has duration
  // 0s and an empty spine.
  const int64_t frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
  const bool sound = project.clip1.audio_channels > 0;

  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.9\">\n";
  xml += "  <resources>\n";
  xml += "    <format id=\"" + std::string(kFormatId) + "\" frameDuration=\"" + clock(1) + "\" width=\"" +
         std::to_string(project.clip1.width) + "\" height=\"" + std::to_string(project.clip1.height) + "\"/>\n";
  // The ids r2, r3 and r4 are repeated in the Angle calls below and must stay in step with them.
  xml += Asset("r2", project.clip1, clock(project.clip1.frames));
  xml += Asset("r3", project.clip2, clock(project.clip2.frames));
  if (project.control) xml += Asset("r4", *project.control, clock(ControlFrames(*project.control, clock)));
  xml += "    <media id=\"" + std::string(kMulticamId) + "\" name=\"" + XmlEscaped(project.name) + "\">\n";
  xml += "      <multicam format=\"" + std::string(kFormatId) + "\" tcStart=\"0s\" tcFormat=\"NDF\">\n";
  xml += Angle("clip1", "clip1 " + project.clip1.name, "r2", project.clip1.name, clock(project.clip1.frames));
  xml += Angle("clip2", "clip2 " + project.clip2.name, "r3", project.clip2.name, clock(project.clip2.frames));
  if (project.control)
    xml += Angle("control", "control " + project.control->name, "r4", project.control->name,
                 clock(ControlFrames(*project.control, clock)));
  xml += "      </multicam>\n    </media>\n  </resources>\n";

  xml += "  <library>\n    <event name=\"Varnello\">\n      <project name=\"" + XmlEscaped(project.name) + "\">\n";
  // The layout is mono only for exactly one channel; any other count, also none, is written as
  // stereo.
  xml += "        <sequence format=\"" + std::string(kFormatId) + "\" duration=\"" + clock(frames) +
         "\" tcStart=\"0s\" tcFormat=\"NDF\" audioLayout=\"" +
         (project.clip1.audio_channels == 1 ? "mono" : "stereo") + "\" audioRate=\"" +
         AudioRateName(project.clip1.audio_rate) + "\">\n          <spine>\n";
  for (const Stretch& s : report.segments) {
    // Any source other than 2 shows clip1.
    const std::string angle = s.source == 2 ? "clip2" : "clip1";
    // offset is the place on the spine and start the place within the multicam. They are equal
    // because the angles are synced at 0. For frames 100 to 149 at 25/1 both are "4s" and the
    // duration is 50 frames, "2s".
    xml += "            <mc-clip ref=\"" + std::string(kMulticamId) + "\" offset=\"" + clock(s.first_frame) +
           "\" name=\"" + XmlEscaped(project.name) + "\" start=\"" + clock(s.first_frame) + "\" duration=\"" +
           clock(s.last_frame - s.first_frame + 1) + "\">\n";
    // When clip1 is on screen and has sound, one source supplies both picture and sound. Otherwise
    // the shown angle gives only video, and clip1's audio is added as a second source if it
    // exists, so the sound runs on unbroken across cuts.
    if (angle == "clip1" && sound) {
      xml += "              <mc-source angleID=\"clip1\" srcEnable=\"all\"/>\n";
    } else {
      xml += "              <mc-source angleID=\"" + angle + "\" srcEnable=\"video\"/>\n";
      if (sound) xml += "              <mc-source angleID=\"clip1\" srcEnable=\"audio\"/>\n";
    }
    xml += "            </mc-clip>\n";
  }
  xml += "          </spine>\n        </sequence>\n      </project>\n    </event>\n  </library>\n</fcpxml>\n";
  return xml;
}

}  // namespace cli
