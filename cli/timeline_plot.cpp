/*
 * Draws audio levels and source changes over time as a PNG or SVG picture with cairo.
 * PictureFormatOf picks the format from the path, and DrawTimeline creates the matching surface,
 * has Draw paint it, then completes the file and turns a cairo error status into an exception.
 * Draw works from back to front, so later layers cover earlier ones. The level plot and the source
 * band share one horizontal scale, so a frame has the same x in both.
 */
#include "cli/timeline_plot.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "cli/cairo_handles.h"
#include "cli/threshold.h"

namespace cli {
namespace {

constexpr double kWidth = 1600, kHeight = 620;
constexpr double kLeft = 80, kRight = 30, kTop = 60;
// The band runs from 60 + 400 + 30 = 490 to 530, which leaves 90 units below it for the time axis
// and its labels.
constexpr double kPlotHeight = 400, kBandTop = kTop + kPlotHeight + 30, kBandHeight = 40;
constexpr double kMaxLevel = 128;


bool EndsWith(const std::string& s, const std::string& end) {
  // The size test comes first because the unsigned subtraction would wrap for a string shorter
  // than the ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Levels are drawn on a square-root scale, so that the quiet threshold near
// the bottom stays readable beside the loud peaks.
double LevelY(double level) { return kTop + kPlotHeight * (1 - std::sqrt(std::max(level, 0.0) / kMaxLevel)); }

void SetColour(cairo_t* cr, unsigned rgb, double alpha = 1) {
  // The colour is packed as 0xRRGGBB, and cairo wants each part from 0 to 1: the red of 0x3b6fb6
  // is 59 / 255, about 0.23.
  cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size, double align = 0) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - extents.x_advance * align, y);
  cairo_show_text(cr, text.c_str());
}

// Rounds span / ticks up to 1, 2, 5 or 10 times a power of ten: 30 seconds over 12 ticks is 2.5,
// so the step is 5. The span must be above 0 for the logarithm.
double NiceStep(double span, int ticks) {
  const double raw = span / ticks;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

constexpr unsigned kClip1Colour = 0x3b6fb6, kClip2Colour = 0x3a9d5d, kQuietColour = 0x9ec9f0;
constexpr unsigned kLevelColour = 0x333333, kThresholdColour = 0xd62728, kSwitchColour = 0xff8c00;

void Draw(cairo_t* cr, const Timeline& t) {
  // The longer list sets the scale, so that neither runs past the right edge.
  const size_t frames = std::max(t.levels.size(), t.sources.size());
  const double plot_width = kWidth - kLeft - kRight;
  // A zero numerator falls back to 0.04 s a frame, which is 25 frames a second.
  const double seconds_per_frame = t.fps_numerator ? static_cast<double>(t.fps_denominator) / t.fps_numerator : 0.04;
  // An empty timeline still lasts one frame, which keeps the time axis from dividing by zero.
  const double total_seconds = std::max(frames * seconds_per_frame, seconds_per_frame);
  auto frame_x = [&](double frame) { return kLeft + plot_width * frame / std::max<size_t>(frames, 1); };

  SetColour(cr, 0xffffff);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // Quiet frames.
  SetColour(cr, kQuietColour, 0.6);
  // A negative level was not measured and is skipped, while one equal to plevel counts as quiet.
  // Each rectangle is 0.5 wider than its frame to hide seams between neighbours. They are filled
  // as one path, so the overlaps do not come out darker at this alpha.
  for (size_t n = 0; n < t.levels.size(); ++n)
    if (t.levels[n] >= 0 && t.levels[n] <= t.plevel)
      cairo_rectangle(cr, frame_x(n), kTop, frame_x(n + 1) - frame_x(n) + 0.5, kPlotHeight);
  cairo_fill(cr);

  // The level: the loudest frame in each pixel column.
  SetColour(cr, kLevelColour);
  cairo_set_line_width(cr, 1);
  for (int column = 0; column < static_cast<int>(plot_width); ++column) {
    // With 14900 frames on 1490 columns, column 0 takes frames 0 to 9. With fewer frames than
    // columns, the next line still gives each column one frame.
    const size_t from = static_cast<size_t>(column * frames / plot_width);
    const size_t to = std::max(from + 1, static_cast<size_t>((column + 1) * frames / plot_width));
    // Staying at -1 means that no frame here was measured, and the column is left empty.
    int loudest = -1;
    for (size_t n = from; n < to && n < t.levels.size(); ++n) loudest = std::max(loudest, t.levels[n]);
    if (loudest < 0) continue;
    // The half unit puts a line of width 1 on the middle of its pixel column, so it is not smeared
    // over two.
    cairo_move_to(cr, kLeft + column + 0.5, LevelY(0));
    cairo_line_to(cr, kLeft + column + 0.5, LevelY(loudest));
  }
  cairo_stroke(cr);

  // The quiet threshold.
  SetColour(cr, kThresholdColour);
  cairo_set_line_width(cr, 1.5);
  const double dash[] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, kLeft, LevelY(t.plevel));
  cairo_line_to(cr, kLeft + plot_width, LevelY(t.plevel));
  cairo_stroke(cr);
  // The dash pattern stays in the context, so it is cleared before the solid lines that follow.
  cairo_set_dash(cr, nullptr, 0, 0);
  char label[64];
  std::snprintf(label, sizeof label, "%s", DescribePlevel(t.plevel).c_str());
  Text(cr, kLeft + plot_width - 4, LevelY(t.plevel) - 5, label, 13, 1);

  // Level axis.
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, kLeft, kTop, plot_width, kPlotHeight);
  cairo_stroke(cr);
  for (int level : {0, 2, 8, 32, 64, 128}) {
    cairo_move_to(cr, kLeft - 5, LevelY(level));
    cairo_line_to(cr, kLeft, LevelY(level));
    cairo_stroke(cr);
    Text(cr, kLeft - 8, LevelY(level) + 4, std::to_string(level), 12, 1);
  }
  cairo_save(cr);
  // The origin moves to the label's centre before the turn, so the text rotates about its own
  // middle and reads upwards. The save and restore keep this from the later drawing.
  cairo_translate(cr, 22, kTop + kPlotHeight / 2);
  cairo_rotate(cr, -M_PI / 2);
  Text(cr, 0, 0, "level (0-128, square-root scale)", 13, 0.5);
  cairo_restore(cr);

  // Time axis, in seconds, under the source band.
  const double step = NiceStep(total_seconds, 12);
  const double axis_y = kBandTop + kBandHeight;
  // The small margin keeps rounding in the repeated sum from dropping a last tick that falls on
  // the end.
  for (double s = 0; s <= total_seconds + 1e-9; s += step) {
    const double x = kLeft + plot_width * s / total_seconds;
    cairo_move_to(cr, x, axis_y);
    cairo_line_to(cr, x, axis_y + 5);
    cairo_stroke(cr);
    std::snprintf(label, sizeof label, "%g", s);
    Text(cr, x, axis_y + 19, label, 12, 0.5);
  }
  Text(cr, kLeft + plot_width / 2, axis_y + 40, "time (s)", 13, 0.5);

  // Which source each frame comes from.
  for (size_t n = 0; n < t.sources.size();) {
    // Neighbouring frames of the same source become one rectangle. The first comparison is of
    // frame n with itself, so `end` passes n and the loop moves on.
    size_t end = n;
    while (end < t.sources.size() && t.sources[end] == t.sources[n]) ++end;
    SetColour(cr, t.sources[n] == 2 ? kClip2Colour : kClip1Colour);
    cairo_rectangle(cr, frame_x(n), kBandTop, frame_x(end) - frame_x(n), kBandHeight);
    cairo_fill(cr);
    // A narrower run gets no name, as the text would not fit inside it.
    if (frame_x(end) - frame_x(n) > 50) {
      SetColour(cr, 0xffffff);
      Text(cr, (frame_x(n) + frame_x(end)) / 2, kBandTop + 26, t.sources[n] == 2 ? "clip2" : "clip1", 14, 0.5);
    }
    n = end;
  }
  SetColour(cr, 0x000000);
  Text(cr, kLeft - 8, kBandTop + 26, "source", 12, 1);

  // Switch points: a line through the plot and the band, and the frame number.
  SetColour(cr, kSwitchColour);
  cairo_set_line_width(cr, 2);
  for (int point : t.switch_points) {
    // The line stands on the left edge of the frame, where the band changes colour if the source
    // does. The triangle above points down at it.
    const double x = frame_x(point);
    cairo_move_to(cr, x, kTop);
    cairo_line_to(cr, x, kBandTop + kBandHeight);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 5, kTop - 9);
    cairo_line_to(cr, x + 5, kTop - 9);
    cairo_line_to(cr, x, kTop - 1);
    cairo_close_path(cr);
    cairo_fill(cr);
  }

  SetColour(cr, 0x000000);
  Text(cr, kLeft, 28, t.title, 17);
  std::snprintf(label, sizeof label, "%zu switch points", t.switch_points.size());
  SetColour(cr, kSwitchColour);
  Text(cr, kLeft + plot_width, 28, label, 14, 1);
}

}  // namespace

PictureFormat PictureFormatOf(const std::string& path) {
  // The comparison is case-sensitive, so ".PNG" is refused.
  if (EndsWith(path, ".png")) return PictureFormat::kPng;
  if (EndsWith(path, ".svg")) return PictureFormat::kSvg;
  throw std::invalid_argument(path + ": the picture must end in .png or .svg");
}

void DrawTimeline(const Timeline& timeline, const std::string& path, PictureFormat format) {
  const bool svg = format == PictureFormat::kSvg;
  // The SVG surface is tied to the path from the start, while the image surface stays in memory
  // until it is written as PNG.
  CairoSurface surface(
      svg ? cairo_svg_surface_create(path.c_str(), kWidth, kHeight)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight)));
  // Cairo reports a failed creation through the surface's status, not through a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(path + ": " + cairo_status_to_string(cairo_surface_status(surface.get())));
  {
    // The inner scope destroys the context before the surface is finished or written.
    CairoContext cr(cairo_create(surface.get()));
    Draw(cr.get(), timeline);
  }
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (svg) {
    // Finishing writes out the rest of the SVG, so a write error can be seen in the status only
    // after it.
    cairo_surface_finish(surface.get());
    status = cairo_surface_status(surface.get());
  } else {
    status = cairo_surface_write_to_png(surface.get(), path.c_str());
  }
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(path + ": " + cairo_status_to_string(status));
}

}  // namespace cli
