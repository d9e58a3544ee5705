// Where the output switches and what each stretch between switches shows,
// as text, JSON or a CMX3600 edit list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/quiet_stretches.h"
#include "analysis/threshold.h"
#include "export/export_format.h"

namespace cli::exports {

struct Stretch {
  int first_frame;
  int last_frame;
  int source;  // 1: clip1, 2: clip2
};

// One of the filter's switches that the output does not take, and why
// ("min-shot", "lead-in", "no picture").
struct PassedOver {
  int frame = 0;
  std::string reason;
};

struct SwitchReport {
  std::vector<int> switch_points;
  std::vector<Stretch> segments;
  unsigned fps_numerator = 25;
  unsigned fps_denominator = 1;
  std::string clip1, clip2, control, settings;
  std::string control_channels;  // how the control's channels made its mono sound; "" for one
  analysis::Threshold threshold;
  std::vector<PassedOver> passed_over;  // in frame order
  // The sound the output carries: "clip1" or "control", its file, and
  // where that file starts on the output's timeline, in seconds.
  std::string sound_source = "clip1", sound_path;
  double sound_offset = 0;
  // The pause behind each switch and the quiet too short to be one; none
  // where the control's levels were not given (AddQuietStretches).
  analysis::QuietStretches quiet;
};

// From the source of every frame, in frame order.
SwitchReport BuildReport(const std::vector<int>& sources, unsigned fps_numerator, unsigned fps_denominator);

// HH:MM:SS.mmm of a frame's start at the report's frame rate, as ClockTime
// gives its seconds.
std::string Timecode(int64_t frame, unsigned fps_numerator, unsigned fps_denominator);

// "passed over 3 of the filter's switches: 2 min-shot, 1 lead-in", "" for none.
std::string PassedOverLine(const SwitchReport& report);
// The JSON array of the switches passed over: [{"frame": 13, "reason": "min-shot"}, ...].
std::string PassedOverJson(const SwitchReport& report);

// The text report, the pause behind each switch and the short quiet
// stretches after its table; its file names with their control characters escaped visibly.
std::string FormatText(const SwitchReport& report);
std::string FormatJson(const SwitchReport& report);
// The two as the report command offers them.
extern const ExportFormat kTextExport;
extern const ExportFormat kJsonExport;
// CMX3600; throws std::runtime_error for a file name with a control character,
// which its comment lines cannot carry.
std::string FormatEdl(const SwitchReport& report);
// A reel of sound alone under the cut (the control recording): its
// channels from record frame `record_first` for `frames` frames, from source
// frame `source_first` (frames at the list's timebase from 00:00:00:00).
struct EdlSound {
  std::string reel;       // up to 8 characters
  std::string file_name;  // for its FROM CLIP NAME comment
  int channels = 1;
  int64_t source_first = 0, record_first = 0, frames = 0;
  // Its source times numbered drop-frame: a camera's own sound whose
  // timecode is (a recorder's time reference never is).
  bool drop_frame = false;
  // An event of the list where it is the program's sound; otherwise only
  // named in a comment line, since an edit list has no muted events.
  bool in_program = true;
};

// Where an event's source starts: frames at the list's timebase from
// 00:00:00:00, and whether its source's timecode is numbered drop-frame.
struct EdlSource {
  int64_t frame = 0;
  bool drop_frame = false;
};
// A camera's reel (up to 8 characters) and its file, for its FROM CLIP NAME
// comment.
struct EdlReel {
  std::string reel, path;
};
// The same, each event's source in point given by `source_in` (the one
// above: the record frame itself), its record times drop-frame where
// `drop_frame` says so. An event whose source counts otherwise than the one
// before it is preceded by an FCM line of its own. A locator marks each
// switch at its record time, and each of `sounds` follows the pictures' events.
// The cameras' reels are `reels`, the segments' source n the n-th; none
// given: CLIP1 and CLIP2, the report's clip1 and clip2.
std::string FormatEdl(const SwitchReport& report, bool drop_frame,
                      const std::function<EdlSource(const Stretch&)>& source_in,
                      const std::vector<EdlSound>& sounds = {}, const std::vector<EdlReel>& reels = {});

}  // namespace cli::exports
