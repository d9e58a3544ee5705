// What the plots draw alike: colours, text, the time axis's steps and
// labels, and the picture written to a stream as PNG or SVG.
#pragma once

#include <cairo.h>

#include <algorithm>

#include <functional>
#include <string>

#include "plot/timeline_plot.h"

namespace cli::plot {

// A rectangle of the picture that shows a window of frames, its levels in
// dBFS from 0 at the top to `min_db` at the bottom.
struct Panel {
  double x, y, width, height;
  FrameWindow window;
  double min_db = -60;  // anything quieter is drawn there
  double X(double frame) const {
    return x + width * (frame - static_cast<double>(window.first)) /
                   std::max<double>(static_cast<double>(window.end - window.first), 1);
  }
  double Y(double dbfs) const { return y + height * std::min(std::max(dbfs, min_db), 0.0) / min_db; }
};

// The panel's frame, a tick and its dBFS every `step_db` down its left
// side (the lowest labelled `lowest` where given), and `title` turned up
// beside them, centred at `title_x`.
void DrawLevelScale(cairo_t* cr, const Panel& p, double step_db, const std::string& lowest, const std::string& title,
                    double title_x, double title_size);

// 0xRRGGBB, with its opacity.
void SetColour(cairo_t* cr, unsigned rgb, double alpha = 1);

// Text whose baseline starts at (x, y), moved left by `align` of its width
// (0.5: centred on x, 1: ending at x).
void Text(cairo_t* cr, double x, double y, const std::string& text, double size, double align = 0);

// A tick step of at least span / ticks seconds, in steps a clock reads well.
double NiceStep(double span, int ticks);

// "12.5" where `as_clock` is false, else "m:ss" or "h:mm:ss".
std::string Clock(double seconds, bool as_clock);

// Draws a picture `width` by `height` with `draw` and writes it into `out`;
// throws std::runtime_error naming it when writing fails.
void WritePicture(double width, double height, PictureFormat format, output::OutputStream& out,
                  const std::function<void(cairo_t*)>& draw);

}  // namespace cli::plot
