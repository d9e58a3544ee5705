// Which sound the output carries: clip1's own, or the control's where the
// control is a recording of its own (a lavalier's WAV), which is then read
// as its file has it, every channel at its own depth, not as the filter's
// mono mixdown.
#pragma once

#include <memory>
#include <string>

#include "clip.h"
#include "pictures/described_file.h"
#include "probe/frame_times.h"
#include "timeline/inputs.h"

namespace cli::timeline {

// Whether the output carries the control's sound: --sound control, or by
// default a control that is a file other than clip1's and clip2's. A
// control that is clip1's file is clip1's sound either way (false); one
// that is clip2's is taken only where asked. Throws std::invalid_argument
// for --sound control without a control file.
bool OutputSoundIsControls(const InputOptions& options);

// The control file's sound for the output: its first track, every channel,
// 24- and 32-bit sound as 32-bit samples; placed after its first picture
// where it has pictures, as the control's mono sound is. Throws
// std::runtime_error naming the file.
std::unique_ptr<pictures::CameraFile> OpenOutputSound(const std::string& path);

// Which file's sound the output carries, as render and report say it:
// "clip1" or "control", the file, and where it starts on the output's
// timeline, in seconds (negative: before the output's first frame).
struct OutputSoundSource {
  std::string source;
  std::string path;
  double offset = 0;
};
OutputSoundSource OutputSoundOf(const Inputs& inputs);

// `sound` placed on the output's timeline at `start` seconds (the
// control's start), cut or padded with silence to the output's length and
// rate (`output`: clip1's placed description). A recording of sound alone
// comes under a blank video of the output's: a clip whose pictures are
// never read.
PClip PlaceOutputSound(std::unique_ptr<pictures::CameraFile> sound, const VideoInfo& output, probe::Fraction start);

}  // namespace cli::timeline
