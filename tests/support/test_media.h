// Small media files made for the command's tests, and a way to run the command.
#pragma once

#include <string>
#include <vector>

#include "generated/tone_burst_clip.h"

namespace testing_support {

// A folder of generated media, removed with the object.
struct MediaFolder {
  MediaFolder();
  ~MediaFolder();
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// A camera of `frames` frames at 25 fps, with a steady tone as its sound
// unless `with_sound` is false: camera 1 shows a blue pattern, camera 2 a green one.
void WriteCamera(const std::string& path, int camera, int frames, int width = 160, int height = 120,
                 bool with_sound = true);

// A 16-bit 48 kHz WAV file of speech with the given segments.
void WriteSpeechWav(const std::string& path, const std::vector<generated::Segment>& segments, double seconds,
                    int channels = 1);

// Which camera a decoded frame shows (1 blue, 2 green), from its chroma.
int CameraOf(const VideoFrame& frame);

// Which camera each frame of a file shows, decoded by FFMS2 as YV12.
std::vector<int> CamerasOf(const std::string& path);

// Talk 2 s, pause 2.4 s, talk 2 s, pause 2.4 s, talk 1.2 s: the last loud
// frames before the pauses are 49 and 159, so with the defaults at 25 fps
// the switches fall 25 frames later and clip2 shows from 74 to 183.
inline const std::vector<generated::Segment> kTwoPauseSpeech = {
    {2.0, true}, {2.4, false}, {2.0, true}, {2.4, false}, {1.2, true}};
inline int CameraWithTwoPauseSpeech(int n) { return (n >= 74 && n < 184) ? 2 : 1; }

struct CommandResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs `program` (found on the PATH where it names no folder) with these
// arguments, its standard input empty, and waits for it.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// Runs the varnello command with these arguments and waits for it.
CommandResult RunVarnello(const std::vector<std::string>& args);

// As RunVarnello, with standard output opened on `standard_output` (a device
// such as /dev/full), or closed where that is ""; `out` stays empty.
CommandResult RunVarnelloWithOutputOn(const std::string& standard_output, const std::vector<std::string>& args);

// `varnello report --format json` of the inputs, then `varnello render -o out`
// of the same inputs with render's own options after them.
struct ReportAndRender {
  CommandResult report, render;
};
ReportAndRender RunReportAndRender(const std::vector<std::string>& inputs, const std::string& out,
                                   const std::vector<std::string>& render_options = {});

// The filter's own switches in a report's JSON: its "switch_points" and the
// frames of its "passed_over", in order, written as "switch_points": [...]
// is; the JSON itself where it has no switch points.
std::string FilterSwitchPoints(const std::string& json);

// A file's bytes; empty where it cannot be read.
std::string ReadFile(const std::string& path);

// The files in a folder, hidden ones included.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace testing_support
