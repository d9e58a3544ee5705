// The timeline picture: the control audio's level per frame in dBFS, the
// quiet threshold, the quiet runs long enough to be pauses and those too
// short, every switch point and the source of each frame. A window of the recording is drawn in
// detail; where it is not the whole recording, an overview strip of the
// whole sits above it with the window marked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli::output {
class OutputStream;
}  // namespace cli::output

namespace cli::plot {

// Frames [first, end) of the recording.
struct FrameWindow {
  int64_t first = 0;
  int64_t end = 0;
};

struct Timeline {
  std::vector<double> amplitude;  // per frame, mean |sample|, full scale 1; -1 where not measured
  std::vector<int> levels;        // per frame, the filter's level 0 to 128; -1 where not measured
  std::vector<int> sources;       // per frame, 1 or 2
  std::vector<int> switch_points;
  // The quiet stretches too short to be pauses, as [first, end) frames: a
  // band of their own with their length, so that the plot shows why no cut
  // falls there.
  std::vector<FrameWindow> short_quiet;
  int plevel = 2;  // as the filter was given it, against the levels
  // The threshold on the amplitude's scale and its label; by default plevel's own.
  std::optional<double> threshold_dbfs;
  std::string threshold_label;
  int pause_frames = 50;  // a quiet run of more frames than this is a pause
  unsigned fps_numerator = 25;
  unsigned fps_denominator = 1;
  std::string title;
};

// Recordings longer than this are drawn a window at a time by default.
constexpr double kLongRecordingSeconds = 300;

// The window of [from, to) seconds, either left out (negative) for the start
// or the end; with neither, the whole of a short recording or the first
// kLongRecordingSeconds of a long one. Throws std::invalid_argument for a
// window that is empty or starts past the end.
FrameWindow WindowOf(double from_seconds, double to_seconds, int64_t frames, unsigned fps_numerator,
                     unsigned fps_denominator);

// Seconds from "90", "90.5", "1:30" or "1:02:03.5"; std::invalid_argument otherwise.
double ParseTimePosition(const std::string& text);

// The quiet runs that the filter takes for pauses, as [first, end) frames:
// the levels replayed through its pause latch. Frame 0 is never measured and
// stands as loud, whatever its level here, and frames at -1 are left out, so
// a run from the start is counted from frame 1, as the filter counts it.
std::vector<FrameWindow> PauseRuns(const std::vector<int>& levels, int plevel, int pause_frames);

// Switch marks at least this many pixels apart.
constexpr double kLeastMarkGap = 8;

// The switch points of the window that a plot `width` pixels wide marks:
// each at least kLeastMarkGap pixels after the one marked before it. Where
// that leaves some out, the marks stay above the level plot and on the
// source band, so that the level and the threshold stay readable; the
// band's colours show every switch.
std::vector<int> MarkedSwitches(const std::vector<int>& switch_points, const FrameWindow& window, double width);

enum class PictureFormat { kPng, kSvg };

// The format that a path's extension names, in any case; std::invalid_argument for any other.
PictureFormat PictureFormatOf(const std::string& path);

// Writes the picture of the window into `out`; throws std::runtime_error naming it when writing fails.
void DrawTimeline(const Timeline& timeline, const FrameWindow& window, output::OutputStream& out, PictureFormat format);

}  // namespace cli::plot
