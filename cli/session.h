// What every subcommand starts with: the module loaded into the host, the
// input files opened as clips, and the script function called on them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/picture_tags.h"
#include "frameserver/host_environment.h"

namespace cli {

// Passed to the function only when given, so that its own defaults and
// messages hold.
struct Tuning {
  std::optional<double> psec;
  std::optional<int> plevel;
  std::optional<int> switchat;
};

struct InputOptions {
  std::string clip1, clip2, control;  // control: "" means clip1's audio
  std::string pixel_type = "YV12";
  std::string fps;      // the output's rate, "N/D" or "N"; "" for clip1's
  // Where clip2 and the control start, in seconds after clip1 (negative:
  // before); unset: together with clip1.
  std::optional<double> offset2, offset_control;
  bool sync = false;   // find both starts from the sound
  int audio_track = 1;  // clip1's sound track, from 1: the output's, and the control's by default
  bool trim = false;   // the output covers the time that every input covers
  bool pad = false;    // the output covers clip1, black and silence where others have nothing
  bool scale = false;  // scale clip2 to clip1's size
  bool clip1_sound = false;  // clip1's audio is read, not only described
  bool in_order = false;     // the clips' frames are read in ascending order
};

struct Inputs {
  PClip clip1, clip2, control;
  PictureTags clip1_tags;  // how clip1's pictures, as the output has them, are shown
  std::vector<std::string> paths;  // the files read: clip1, clip2, control
};

// The module beside the executable, unless a path is given.
std::string PluginPath(const std::string& given);

// Loads the module into env; throws the host's error naming the path.
void LoadPlugin(frameserver::ScriptEnvironment& env, const std::string& path);

// Opens the files and places them on one timeline by their timestamps, at
// clip1's rate or the one asked for; a file whose frame durations vary is
// said so on standard error. A control without video gets a blank video of
// clip1's length and rate; its audio is mixed down to mono. Throws
// std::runtime_error, or std::invalid_argument for a wrong rate.
Inputs OpenInputs(const InputOptions& options);

// The host with the module loaded and the input files opened.
struct Session {
  Session(const std::string& plugin, const InputOptions& options);
  frameserver::ScriptEnvironment env;
  Inputs inputs;
};

// Calls Varnello. Its error is thrown as it raised it, with a hint on a line
// of its own where --trim or --scale would help (a std::runtime_error).
PClip CallVarnello(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2,
                   const PClip& control, const Tuning& tuning);

// "psec 2, plevel 2 (-36.1 dBFS), switchat 5", with the defaults where not given.
std::string DescribeTuning(const Tuning& tuning);

}  // namespace cli
