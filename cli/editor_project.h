// What every export to an editor is made from: the switch report and the
// files it cuts between, described as the editors want them (absolute file
// URLs, sizes, lengths, rates), and exact rational times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/session.h"
#include "cli/switch_report.h"
#include "cli/text_escaping.h"

namespace cli {

struct MediaFile {
  std::string path;  // absolute
  std::string url;   // file:///..., percent-escaped
  std::string name;  // the file name
  bool has_video = false;
  int width = 0, height = 0;
  int64_t frames = 0;  // as opened: after --trim
  unsigned fps_numerator = 0, fps_denominator = 1;
  // The file's own video as stored (0 frames: not known, the timeline's
  // length and rate above stand for it).
  int64_t file_frames = 0;
  unsigned file_fps_numerator = 0, file_fps_denominator = 1;
  int audio_channels = 0;  // 0: no audio
  int audio_rate = 0;
  int64_t audio_samples = 0;
};

struct EditorProject {
  SwitchReport report;  // frames at clip1's rate; its segments cover clip1's length
  MediaFile clip1, clip2;
  std::optional<MediaFile> control;  // only where it is a file of its own
  std::string name;                  // "Varnello cam1.mp4 / cam2.mp4"
};

// The project of a report on these inputs.
EditorProject ProjectOf(const Inputs& inputs, const SwitchReport& report);

// `frames` at num/den frames per second as reduced rational seconds for
// FCPXML: "0s", "2s", "74/25s", "1001/30000s".
std::string RationalSeconds(int64_t frames, unsigned fps_numerator, unsigned fps_denominator);

// `samples` at `rate` per second, the same way: "441000/44100s" reduced.
std::string RationalSecondsOfSamples(int64_t samples, int rate);

}  // namespace cli
