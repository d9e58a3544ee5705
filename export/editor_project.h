// What every export to an editor is made from: the switch report and the
// files it cuts between, described as the editors want them (absolute file
// URLs, sizes, lengths, rates), and exact rational times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A sound recording lined up under the cut: a file of its own, one channel
// of a multitrack recorder's file, or a camera's own sound.
struct SoundRecording {
  MediaFile file;  // its sound as the file has it (has_video false), placed by its start
  // The file's channels that are the recording's, from 0; empty: every one.
  std::vector<int> channels;
  bool in_program = false;  // heard in the program's sound; otherwise lined up, muted
  // The channels used: those listed, or every one of the file's.
  std::vector<int> UsedChannels() const;
};

struct EditorProject {
  SwitchReport report;  // frames at clip1's rate; its segments cover clip1's length
  MediaFile clip1, clip2;
  std::optional<MediaFile> control;  // only where it is a file of its own
  std::string name;                  // "Varnello cam1.mp4 / cam2.mp4"
  int clip1_field_order = 0;         // AVFieldOrder of clip1's pictures; 0 unknown
  // A conversation's every camera in order (the segments' source n is
  // cameras[n - 1]; clip1 and clip2 are its first two) and its microphones.
  // Both empty for two cameras: clip1, clip2 and the control stand for them.
  std::vector<MediaFile> cameras;
  std::vector<SoundRecording> recordings;
};

// The project of a report on these inputs.
EditorProject ProjectOf(const timeline::Inputs& inputs, const SwitchReport& report);

// A camera as placed on the output timeline: `clip` its pictures there,
// `own` its file's video as stored, `start` and `tolerance` as
// Inputs::starts and Inputs::tolerances have them.
MediaFile PlacedCameraFile(const std::string& path, const VideoInfo& own, const PClip& clip, probe::Fraction start,
                           probe::Fraction tolerance, int file_width, int file_height);

// A file's sound alone, its first sample at `start` on the output timeline.
SoundRecording PlacedRecording(const std::string& path, int channels, int rate, int64_t samples, probe::Fraction start,
                               std::vector<int> used_channels, bool in_program);

// The project of a conversation: `cameras` in order (at least two; the
// report's segments name them from 1), the microphones lined up under the
// cut. Its name lists the cameras' names.
EditorProject ConversationProject(std::vector<MediaFile> cameras, std::vector<SoundRecording> recordings,
                                  const SwitchReport& report, int first_field_order = 0);

// Every camera angle in order: a conversation's cameras, or clip1 and clip2.
std::vector<const MediaFile*> Angles(const EditorProject& project);
// The camera a segment's source (from 1) shows.
const MediaFile& AngleOf(const EditorProject& project, int source);
// The angles' file names for labels, made unique: a second "cam.mp4" is "cam.mp4 (2)".
std::vector<std::string> AngleNames(const EditorProject& project);

// The recordings lined up under the cut: a conversation's microphones, or
// the control where it is a file of its own with sound (in the program
// where it is the output's sound).
std::vector<SoundRecording> Recordings(const EditorProject& project);

// A recording's name for labels: its file's, and the channels it takes,
// counted from 1 ("recorder.wav channel 2", "mics.wav channels 1, 3").
std::string RecordingLabel(const SoundRecording& recording);

// Whether the cameras' own sound is the program's: clip1's, for two cameras
// whose output does not carry the control's; never for a conversation,
// whose microphones play together.
bool CameraSoundInProgram(const EditorProject& project);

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
