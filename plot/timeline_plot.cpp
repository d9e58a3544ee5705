/*
 * Draws a run's timeline with cairo, and holds the helpers that read a time, choose a window, thin
 * crowded marks and find the pauses. DrawTimeline works out the height and passes WritePicture a
 * callback that builds a Drawing and runs it once. Drawing finds the pauses of the whole recording
 * through PauseRuns when it is built, then paints the overview, if the window leaves anything out,
 * and the main plot, both from that one list. Windows and runs are half-open: `end` is the frame
 * after the last. The conversation's plot uses WindowOf and MarkedSwitches too.
 */
#include "plot/timeline_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "analysis/quiet_stretches.h"
#include "analysis/threshold.h"
#include "common/counted.h"
#include "common/lowercase.h"
#include "output/output_stream.h"
#include "plot/drawing.h"

namespace cli::plot {
namespace {

constexpr double kWidth = 1600, kLeft = 90, kRight = 30, kTop = 60;
constexpr double kPlotHeight = 400, kBandGap = 30, kBandHeight = 40, kBelowBand = 90;
// The overview's plot, a gap of 2 and its band take 70 + 2 + 12 = 84 pixels, and its tick labels
// have their baseline 18 lower, at 102. The rest of the 130 keeps them clear of the arrowheads
// above the main plot.
constexpr double kOverviewHeight = 70, kOverviewBand = 12, kOverviewSpace = 130;
constexpr double kMinDb = -60;  // the bottom of the level axis; anything quieter is drawn there

constexpr unsigned kClip1Colour = 0x3b6fb6, kClip2Colour = 0x3a9d5d, kPauseColour = 0x9ec9f0;
constexpr unsigned kShortQuietColour = 0xf2d49b, kShortQuietTextColour = 0x8a5a00;
constexpr unsigned kLevelColour = 0x333333, kThresholdColour = 0xd62728, kSwitchColour = 0xff8c00;


// Levels and sources may differ in length; the longer one counts, and the drawing loops check the
// length of the vector they read.
int64_t FramesOf(const Timeline& t) { return static_cast<int64_t>(std::max(t.levels.size(), t.sources.size())); }

// The whole recording is drawn as an overview above any window that is not all of it.
bool ShowsOverview(const Timeline& t, const FrameWindow& window) {
  // Asked both by Draw and by DrawTimeline for the height, so the picture has room for the
  // overview exactly when one is drawn.
  return window.first > 0 || window.end < FramesOf(t);
}

// Paints one picture into a cairo context it doesn't own; the Timeline is held by reference and
// must outlive it.
class Drawing {
 public:
  // The pauses are found over all the levels, not just the window's, so that a pause begun before
  // the window is still known inside it. A frame rate with a zero numerator counts as 25 frames a
  // second, 0.04 s each.
  Drawing(cairo_t* cr, const Timeline& t, const FrameWindow& window)
      : cr_(cr), t_(t), window_(window), pauses_(PauseRuns(t.levels, t.plevel, t.pause_frames)),
        seconds_per_frame_(t.fps_numerator ? static_cast<double>(t.fps_denominator) / t.fps_numerator : 0.04) {}

  void Draw() {
    SetColour(cr_, 0xffffff);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double plot_width = kWidth - kLeft - kRight;
    double top = kTop;
    if (ShowsOverview(t_, window_)) {
      // Its window is the whole recording, so the same drawing methods serve both plots: they take
      // their frames from the panel they are given.
      const Panel overview{kLeft, top, plot_width, kOverviewHeight, {0, Frames()}, kMinDb};
      DrawOverview(overview);
      top += kOverviewSpace;
    }
    DrawMain(Panel{kLeft, top, plot_width, kPlotHeight, window_, kMinDb});

    SetColour(cr_, 0x000000);
    Text(cr_, kLeft, 28, t_.title, 17);
    SetColour(cr_, kSwitchColour);
    std::string count = common::Counted(static_cast<int64_t>(t_.switch_points.size()), "switch point");
    // Uses the main panel's window and width, so the number agrees with the marks DrawSwitches
    // makes. The count before it is of the whole run's switch points.
    const size_t marked = MarkedSwitches(t_.switch_points, window_, plot_width).size();
    if (marked < SwitchesIn(window_)) count += ", " + std::to_string(marked) + " marked";  // too close to mark each
    Text(cr_, kLeft + plot_width, 28, count, 14, 1);
  }

 private:
  int64_t Frames() const { return FramesOf(t_); }
  double Seconds(int64_t frame) const { return frame * seconds_per_frame_; }

  void DrawPauses(const Panel& p) {
    SetColour(cr_, kPauseColour, 0.6);
    for (const FrameWindow& run : pauses_) {
      if (run.end <= p.window.first || run.first >= p.window.end) continue;
      // Clipped to the window: a pause [100, 200) in the window [150, 400) starts at the panel's
      // left edge. A very short one is still a pixel wide.
      const double x0 = p.X(std::max(run.first, p.window.first)), x1 = p.X(std::min(run.end, p.window.end));
      cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 1.0), p.height);
    }
    // One fill for the whole path, so that pauses widened to a pixel don't darken where they
    // overlap.
    cairo_fill(cr_);
  }

  // Each quiet stretch too short to be a pause: a band of its own, each
  // filled apart, with its length at its top where there is room.
  void DrawShortQuiet(const Panel& p, bool labelled) {
    for (const FrameWindow& run : t_.short_quiet) {
      if (run.end <= p.window.first || run.first >= p.window.end) continue;
      const double x0 = p.X(std::max(run.first, p.window.first)), x1 = p.X(std::min(run.end, p.window.end));
      SetColour(cr_, kShortQuietColour, 0.6);
      cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 1.0), p.height);
      cairo_fill(cr_);
      if (!labelled) continue;
      char length[32];
      // The length of the whole stretch, even where the window cuts its band short.
      std::snprintf(length, sizeof length, "%.2f s", Seconds(run.end - run.first));
      cairo_set_font_size(cr_, 11);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, length, &extents);
      if (extents.x_advance + 4 > x1 - x0) continue;
      SetColour(cr_, kShortQuietTextColour);
      Text(cr_, (x0 + x1) / 2, p.y + 14, length, 11, 0.5);
    }
  }

  // The loudest frame in each pixel column.
  void DrawLevels(const Panel& p) {
    SetColour(cr_, kLevelColour);
    cairo_set_line_width(cr_, 1);
    const double span = static_cast<double>(p.window.end - p.window.first);
    for (int column = 0; column < static_cast<int>(p.width); ++column) {
      // The frames from this column's start to the next one's, and at least one: 2960 frames over
      // 1480 pixels put frames 20 and 21 in column 10. A window with fewer frames than pixels
      // repeats a frame over several columns.
      const auto from = p.window.first + static_cast<int64_t>(column * span / p.width);
      const auto to = std::max(from + 1, p.window.first + static_cast<int64_t>((column + 1) * span / p.width));
      // Below any real amplitude, so a column past the end of the measurement stays negative and
      // is skipped, while silence, 0, is not.
      double loudest = -1;
      for (int64_t n = from; n < to && n < static_cast<int64_t>(t_.amplitude.size()); ++n)
        loudest = std::max(loudest, t_.amplitude[static_cast<size_t>(n)]);
      if (loudest < 0) continue;
      cairo_move_to(cr_, p.x + column + 0.5, p.Y(kMinDb));
      // Times 128 brings the amplitude to the scale of `plevel`, which DrawThreshold converts with
      // the same function, so bars and threshold can be compared by eye. An amplitude of 0.5
      // becomes level 64.
      cairo_line_to(cr_, p.x + column + 0.5, p.Y(analysis::DbfsOfLevel(loudest * 128)));
    }
    cairo_stroke(cr_);
  }

  // The band lies below the panel, so `top` and `height` come apart from it and `p` gives just the
  // frames' places across. Source 2 is drawn as clip2 and any other value as clip1.
  void DrawSources(const Panel& p, double top, double height, bool labelled) {
    const auto& sources = t_.sources;
    for (auto n = static_cast<size_t>(p.window.first); n < sources.size() && n < static_cast<size_t>(p.window.end);) {
      size_t end = n;
      while (end < sources.size() && end < static_cast<size_t>(p.window.end) && sources[end] == sources[n]) ++end;
      SetColour(cr_, sources[n] == 2 ? kClip2Colour : kClip1Colour);
      const double x0 = p.X(static_cast<double>(n)), x1 = p.X(static_cast<double>(end));
      cairo_rectangle(cr_, x0, top, std::max(x1 - x0, 0.5), height);
      cairo_fill(cr_);
      // A fixed width will do here, without measuring, as both labels are five letters long.
      if (labelled && x1 - x0 > 50) {
        SetColour(cr_, 0xffffff);
        Text(cr_, (x0 + x1) / 2, top + height / 2 + 5, sources[n] == 2 ? "clip2" : "clip1", 14, 0.5);
      }
      n = end;
    }
  }

  // Lines over the level plot only where every switch of the window is marked.
  void DrawSwitches(const Panel& p, double band_top, double bottom) {
    const std::vector<int> marked = MarkedSwitches(t_.switch_points, p.window, p.width);
    // Equal counts mean that no switch was dropped for crowding. Otherwise the lines are thinner
    // and start at the band, but the arrowheads stay above the plot.
    const bool all = marked.size() == SwitchesIn(p.window);
    SetColour(cr_, kSwitchColour);
    cairo_set_line_width(cr_, all ? 2 : 1);
    for (int point : marked) {
      const double x = p.X(point);
      cairo_move_to(cr_, x, all ? p.y : band_top);
      cairo_line_to(cr_, x, bottom);
      cairo_stroke(cr_);
      cairo_move_to(cr_, x - 5, p.y - 9);
      cairo_line_to(cr_, x + 5, p.y - 9);
      cairo_line_to(cr_, x, p.y - 1);
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
  }

  // The bounds must stay those of MarkedSwitches, or the comparison of the two counts would no
  // longer tell whether marks were left out.
  size_t SwitchesIn(const FrameWindow& window) const {
    return static_cast<size_t>(std::count_if(t_.switch_points.begin(), t_.switch_points.end(), [&](int point) {
      return point >= window.first && point < window.end;
    }));
  }

  void DrawTimeAxis(const Panel& p, double y, int ticks, bool titled) {
    const double from = Seconds(p.window.first), to = Seconds(p.window.end);
    // At least one frame long, so that the division by `span` below doesn't meet zero.
    const double span = std::max(to - from, seconds_per_frame_);
    // Decided by this panel's own end, so the main plot may count in seconds while the overview
    // above it shows a clock.
    const bool as_clock = to >= 120;
    const double step = NiceStep(span, ticks);
    SetColour(cr_, 0x000000);
    cairo_set_line_width(cr_, 1);
    // Ticks fall on multiples of the step, not on the window's start: from 12.3 s in steps of 2,
    // ceil(6.15) * 2 = 14 is the first. The 1e-9 keeps a tick that rounding has put just outside.
    for (double s = std::ceil(from / step - 1e-9) * step; s <= to + 1e-9; s += step) {
      const double x = p.x + p.width * (s - from) / span;
      cairo_move_to(cr_, x, y);
      cairo_line_to(cr_, x, y + 5);
      cairo_stroke(cr_);
      Text(cr_, x, y + 18, Clock(s, as_clock), 12, 0.5);
    }
    if (titled) Text(cr_, p.x + p.width / 2, y + 38, as_clock ? "time (h:mm:ss or m:ss)" : "time (s)", 13, 0.5);
  }

  void DrawThreshold(const Panel& p, bool labelled) {
    SetColour(cr_, kThresholdColour);
    cairo_set_line_width(cr_, 1.5);
    const double dash[] = {6, 4};
    cairo_set_dash(cr_, dash, 2, 0);
    // The report's own dBFS figure where it has one, else `plevel` converted. Panel::Y keeps a
    // threshold under -60 at the plot's bottom.
    const double y = p.Y(t_.threshold_dbfs.value_or(analysis::DbfsOfLevel(t_.plevel)));
    cairo_move_to(cr_, p.x, y);
    cairo_line_to(cr_, p.x + p.width, y);
    cairo_stroke(cr_);
    // Must come before the return below: the pattern stays in the cairo context, and the overview
    // strokes its frame, its ticks and the window's outline after this.
    cairo_set_dash(cr_, nullptr, 0, 0);
    if (!labelled) return;
    const std::string label = t_.threshold_label.empty() ? analysis::DescribePlevel(t_.plevel) : t_.threshold_label;
    cairo_set_font_size(cr_, 13);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, label.c_str(), &extents);
    SetColour(cr_, 0xffffff, 0.85);
    // White behind the label, over bars and line alike, reaching 4 pixels past the text on both
    // sides.
    cairo_rectangle(cr_, p.x + p.width - 8 - extents.x_advance, y - 20, extents.x_advance + 8, 17);
    cairo_fill(cr_);
    SetColour(cr_, kThresholdColour);
    Text(cr_, p.x + p.width - 4, y - 7, label, 13, 1);
  }

  // From back to front: the shadings, the level bars, then the threshold across them. The switches
  // follow the source band, whose rectangles would otherwise cover their lines.
  void DrawMain(const Panel& p) {
    DrawPauses(p);
    DrawShortQuiet(p, true);
    DrawLevels(p);
    DrawThreshold(p, true);
    DrawLevelScale(cr_, p, 12, "-60 or less", "level (dBFS, mean amplitude); shaded: pauses", 20, 13);

    const double band_top = p.y + p.height + kBandGap;
    DrawSources(p, band_top, kBandHeight, true);
    SetColour(cr_, 0x000000);
    Text(cr_, p.x - 8, band_top + 26, "source", 12, 1);
    DrawTimeAxis(p, band_top + kBandHeight, 12, true);
    DrawSwitches(p, band_top, band_top + kBandHeight);
    DrawShadingKey(p.x, band_top + kBandHeight + 62);
  }

  // What the two shadings of the level plot mean, in a line at (x, y).
  void DrawShadingKey(double x, double y) {
    const struct {
      unsigned colour;
      const char* meaning;
    } keys[] = {{kPauseColour, "pause: quiet for longer than psec, which makes a switch"},
                {kShortQuietColour, "quiet too short to be a pause, with its length"}};
    for (const auto& key : keys) {
      // The same opacity as the shadings themselves, so that the swatches match them.
      SetColour(cr_, key.colour, 0.6);
      cairo_rectangle(cr_, x, y - 10, 18, 12);
      cairo_fill(cr_);
      SetColour(cr_, 0x000000);
      cairo_set_font_size(cr_, 12);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, key.meaning, &extents);
      Text(cr_, x + 24, y, key.meaning, 12);
      x += 24 + extents.x_advance + 30;
    }
  }

  void DrawOverview(const Panel& p) {
    DrawPauses(p);
    DrawShortQuiet(p, false);
    DrawLevels(p);
    DrawThreshold(p, false);
    const double band_top = p.y + p.height + 2;
    DrawSources(p, band_top, kOverviewBand, false);  // its colours show the switches: no lines over the whole
    SetColour(cr_, 0x000000);
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, p.x, p.y, p.width, p.height);
    cairo_stroke(cr_);
    Text(cr_, p.x - 8, p.y + p.height / 2 + 4, "whole", 12, 1);
    DrawTimeAxis(p, band_top + kOverviewBand, 12, false);
    // The window drawn below, marked on the whole: what lies outside it is dimmed.
    const double x0 = p.X(window_.first), x1 = p.X(window_.end);
    // Plot, gap and source band together, 84 pixels, so that the veil and the outline below cover
    // both but leave the time labels alone.
    const double strip = p.height + 2 + kOverviewBand;
    // The veil has to follow what it dims and come before the outline, which it would pale. Where
    // the window touches an end of the recording, that side's rectangle has no width.
    SetColour(cr_, 0xffffff, 0.6);
    cairo_rectangle(cr_, p.x, p.y, x0 - p.x, strip);
    cairo_rectangle(cr_, x1, p.y, p.x + p.width - x1, strip);
    cairo_fill(cr_);
    SetColour(cr_, 0x000000);
    cairo_set_line_width(cr_, 2);
    // At least 2 pixels wide, so that a short window of a long recording can still be found.
    cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 2.0), strip);
    cairo_stroke(cr_);
    char label[160];
    const bool as_clock = Seconds(Frames()) >= 120;
    std::snprintf(label, sizeof label, "below: %s to %s of %s (--from and --to choose the window)",
                  Clock(Seconds(window_.first), as_clock).c_str(), Clock(Seconds(window_.end), as_clock).c_str(),
                  Clock(Seconds(Frames()), as_clock).c_str());
    Text(cr_, p.x, p.y - 8, label, 13);
  }

  cairo_t* cr_;
  const Timeline& t_;
  const FrameWindow window_;
  const std::vector<FrameWindow> pauses_;
  const double seconds_per_frame_;
};

}  // namespace

// A negative time means that it wasn't given. Without either, the window runs from the start for
// at most kLongRecordingSeconds. A `to` past the end is cut to the end, but a `from` there throws.
FrameWindow WindowOf(double from_seconds, double to_seconds, int64_t frames, unsigned fps_numerator,
                     unsigned fps_denominator) {
  const double fps = fps_denominator ? static_cast<double>(fps_numerator) / fps_denominator : 25;
  // Frames from the start, at most `frames`: compared before rounding, so
  // that no time, however far, is rounded outside the integers.
  auto frame_at = [&](double seconds) {
    // To the nearest frame: 10.03 s at 25 frames a second is 250.75, so frame 251.
    const double at = seconds * fps;
    return at >= static_cast<double>(frames) ? frames : static_cast<int64_t>(std::llround(at));
  };
  FrameWindow window{0, frames};
  if (from_seconds < 0 && to_seconds < 0) {
    // Returns ahead of the checks below, so an empty recording gives an empty window and no
    // exception.
    window.end = frame_at(kLongRecordingSeconds);
    return window;
  }
  if (from_seconds >= 0) window.first = frame_at(from_seconds);
  if (to_seconds >= 0) window.end = frame_at(to_seconds);
  // Checked before the order of the two: a `from` past the end was cut to `frames`, and the next
  // test would blame --to for it.
  if (window.first >= frames)
    throw std::invalid_argument("--from is past the end of the recording (" + Clock(frames / fps, true) + ")");
  // Compares frames, not seconds, so two times that round to the same frame are refused as well:
  // 10 and 10.01 s are both frame 250 at 25 frames a second.
  if (window.end <= window.first)
    throw std::invalid_argument(from_seconds >= 0 ? "--to must come after --from" : "--to must come after the start");
  return window;
}

// Reads one to three numbers parted by colons, multiplying the sum so far by 60 before adding the
// next: 1:02:03.5 goes 1, 62, 3723.5. Parts aren't held below 60, so 90:00 is 5400 s.
double ParseTimePosition(const std::string& text) {
  double seconds = 0;
  size_t at = 0;
  int parts = 0;
  while (true) {
    char* end = nullptr;
    const double part = std::strtod(text.c_str() + at, &end);
    const size_t used = static_cast<size_t>(end - (text.c_str() + at));
    // strtod by itself takes leading spaces, signs, infinities and NaN, which are refused here. An
    // empty text, or nothing after a colon, reads no characters and ends here too.
    if (used == 0 || !std::isfinite(part) || part < 0 || text[at] == '+' || text[at] == '-' ||
        std::isspace(static_cast<unsigned char>(text[at])))
      throw std::invalid_argument(text + " is not a time: give seconds, m:ss or h:mm:ss");
    seconds = seconds * 60 + part;
    at += used;
    if (++parts > 3) throw std::invalid_argument(text + " is not a time: give seconds, m:ss or h:mm:ss");
    // Finite parts can still overflow when multiplied by 60.
    if (!std::isfinite(seconds)) throw std::invalid_argument(text + " is too far to be a time");
    if (at == text.size()) return seconds;
    if (text[at] != ':') throw std::invalid_argument(text + " is not a time: give seconds, m:ss or h:mm:ss");
    ++at;
  }
}

// Goes from left to right and keeps a point if it lies at least kLeastMarkGap pixels from the last
// one kept, so the points must come in ascending order. If the gap were 4, points at 0, 3, 5 and 8
// pixels would leave 0 and 5.
std::vector<int> MarkedSwitches(const std::vector<int>& switch_points, const FrameWindow& window, double width) {
  std::vector<int> marked;
  const double span = static_cast<double>(std::max<int64_t>(window.end - window.first, 1));
  double last_x = -kLeastMarkGap;
  for (int point : switch_points) {
    if (point < window.first || point >= window.end) continue;
    const double x = width * static_cast<double>(point - window.first) / span;
    if (!marked.empty() && x - last_x < kLeastMarkGap) continue;
    marked.push_back(point);
    // Moves on kept points alone; measured from dropped ones, a long crowd would leave nothing but
    // its first mark.
    last_x = x;
  }
  return marked;
}

std::vector<FrameWindow> PauseRuns(const std::vector<int>& levels, int plevel, int pause_frames) {
  // Replayed through the filter's own latch, so that the shading is where the
  // filter switches. The latch's switchat moves only the point, not the run.
  analysis::PauseRules rules;
  rules.pause_frames = pause_frames;
  rules.plevel = plevel;
  rules.switchat = 0;
  std::vector<FrameWindow> runs;
  bool in_pause = false;
  analysis::WalkPauseLatch(levels, rules, [&](int frame, int last_loud, int switch_point) {
    // A loud frame ends the run, whose `end` already stands at this frame.
    if (last_loud == frame) {
      in_pause = false;
    } else if (switch_point >= 0) {
      // The latch reports a pause once it has lasted long enough, so the run is opened backwards
      // from the last loud frame. With that at 9 and the report at frame 19 the run is [10, 20),
      // and a quiet frame 20 makes it [10, 21). Quiet that ends sooner adds no run.
      runs.push_back({last_loud + 1, frame + 1});
      in_pause = true;
    } else if (in_pause) {
      runs.back().end = frame + 1;
    }
  });
  return runs;
}

// The extension is compared in lower case, so .PNG serves as well as .png; any other ending, or
// none, throws.
PictureFormat PictureFormatOf(const std::string& path) {
  const std::string extension = common::LowercaseExtension(path);
  if (extension == ".png") return PictureFormat::kPng;
  if (extension == ".svg") return PictureFormat::kSvg;
  throw std::invalid_argument(path + ": the picture must end in .png or .svg");
}

void DrawTimeline(const Timeline& timeline, const FrameWindow& window, output::OutputStream& out,
                  PictureFormat format) {
  // 60 + 400 + 30 + 40 + 90 = 620 pixels, or 750 with the overview. Draw places its parts by the
  // same constants, so both must change together.
  const double height = kTop + kPlotHeight + kBandGap + kBandHeight + kBelowBand +
                        (ShowsOverview(timeline, window) ? kOverviewSpace : 0);
  WritePicture(kWidth, height, format, out, [&](cairo_t* cr) { Drawing(cr, timeline, window).Draw(); });
}

}  // namespace cli::plot
