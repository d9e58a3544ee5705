// What every export to an editor is made from: the switch report and the
// files it cuts between, described as the editors want them (absolute file
// URLs, sizes, lengths, rates), and exact rational times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/switch_report.h"
#include "export/text_escaping.h"
#include "probe/file_timecode.h"
#include "probe/frame_times.h"
#include "timeline/inputs.h"

namespace cli::exports {

struct MediaFile {
  std::string path;  // absolute
  std::string url;   // file:///..., percent-escaped
  std::string name;  // the file name
  bool has_video = false;
  int width = 0, height = 0;  // as placed (clip2 at clip1's size with --scale)
  int64_t frames = 0;  // as opened: after --trim
  unsigned fps_numerator = 0, fps_denominator = 1;
  // The file's own video as stored (0 frames: not known, the timeline's
  // length and rate above stand for it).
  int64_t file_frames = 0;
  unsigned file_fps_numerator = 0, file_fps_denominator = 1;
  int file_width = 0, file_height = 0;  // the pictures as stored (0: as placed)
  int audio_channels = 0;  // 0: no audio
  int audio_rate = 0;
  int64_t audio_samples = 0;  // the control's: its file's whole sound
  // Where the file's first picture (its first sample, for sound alone) is on
  // the output timeline, in seconds; negative: before the first frame.
  probe::Fraction start{0, 1};
  // A picture counts as on screen this many seconds before its stored
  // start: the rounding of the file's stored times.
  probe::Fraction tolerance{0, 1};
  std::optional<probe::FileTimecode> timecode;  // the file's own, from its timecode track
  // A Broadcast Wave file's time reference: its first sample's time of day,
  // in seconds, as an editor takes it for the file's start (0 without one).
  probe::Fraction time_reference{0, 1};
};

struct EditorProject {
  SwitchReport report;  // frames at clip1's rate; its segments cover clip1's length
  MediaFile clip1, clip2;
  std::optional<MediaFile> control;  // only where it is a file of its own
  std::string name;                  // "Varnello cam1.mp4 / cam2.mp4"
  int clip1_field_order = 0;         // AVFieldOrder of clip1's pictures; 0 unknown
};

// The project of a report on these inputs.
EditorProject ProjectOf(const timeline::Inputs& inputs, const SwitchReport& report);

// One warning for each camera that a cut opens before its file starts: an
// editor shows its first frames there, where the output shows black or holds
// its first picture.
void WarnOfEarlyCuts(const EditorProject& project);

// The first frame of `file` that a stretch from output frame `frame` shows,
// counted at the output's num/den rate from the file's first picture: the
// one on screen then (negative: the file has not started yet).
int64_t SourceFrame(const MediaFile& file, int64_t frame, unsigned fps_numerator, unsigned fps_denominator);

// The file's own rate where it is known, else the output's.
probe::Fraction OwnRate(const MediaFile& file, unsigned fps_numerator, unsigned fps_denominator);

// The frames to the file's timecode at `timebase` frames a second (0
// without one); the timecode counts at the file's own rate.
int64_t TimecodeFrames(const MediaFile& file, int timebase, probe::Fraction own_rate);

// `frames` at num/den frames per second as reduced rational seconds for
// FCPXML: "0s", "2s", "74/25s", "1001/30000s".
std::string RationalSeconds(int64_t frames, unsigned fps_numerator, unsigned fps_denominator);

// `samples` at `rate` per second, the same way: "441000/44100s" reduced.
std::string RationalSecondsOfSamples(int64_t samples, int rate);

// Seconds as a fraction, the same way: "71/10s", "-53/10s".
std::string RationalSecondsOf(probe::Fraction seconds);

}  // namespace cli::exports
