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

struct CommandResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs the varnello command with these arguments and waits for it.
CommandResult RunVarnello(const std::vector<std::string>& args);

// The files in a folder, hidden ones included.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace testing_support
