// The cut as projects that editors open, each made from the same project:
// every segment of the report is one cut at its frame, each switch a marker
// named by its pause, and the output's sound is the program's (clip1's, or
// the control recording's, which lies lined up under the cut either way). A
// conversation's project has every camera as an angle and its microphones
// lined up under the cut, all of them in the program's sound.
// Each throws std::runtime_error where its format cannot carry the project
// (a frame rate Final Cut 7 has no name for). Beside each writer, its
// descriptor as the report command offers it.
#pragma once

#include <string>

#include "export/editor_project.h"
#include "export/export_format.h"

namespace cli::exports {

// A CMX3600 edit list whose source times are each file's own: its timecode
// where it has one, and where the cut opens it on the lined-up timeline; the
// control recording an audio event where it is the output's sound.
std::string FormatEdl(const EditorProject& project);
extern const ExportFormat kEdlExport;

// Final Cut Pro XML 1.9: a multicam clip with every camera (and a separate
// control file, or each microphone) as angles, and the segments as angle
// cuts of it.
std::string FormatFcpxml(const EditorProject& project);
extern const ExportFormat kFcpxmlExport;

// Final Cut 7 XML (xmeml 5), as Premiere Pro and DaVinci Resolve import it:
// one video track of cuts, clip1's sound and the control recording's (a
// conversation's microphones) on the audio tracks, one for each channel.
std::string FormatXmeml(const EditorProject& project);
extern const ExportFormat kXmemlExport;

// An MLT XML project as Shotcut writes its own, for Shotcut and melt: the
// files in its bin, a track of cuts over the output's sound, the control's
// recording lined up on a muted track (each microphone on a track of its
// own), a marker at each switch.
std::string FormatMlt(const EditorProject& project);
extern const ExportFormat kMltExport;

// OpenTimelineIO JSON: a video track of cuts, an audio track of clip1 and
// one of the control recording (one of each microphone).
std::string FormatOtio(const EditorProject& project);
extern const ExportFormat kOtioExport;

}  // namespace cli::exports
