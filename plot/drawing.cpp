/*
 * WritePicture makes a cairo surface, lets the caller's function draw on it, and sends the result
 * as SVG or PNG to the output stream through WriteToStream. The other functions are pieces for
 * such drawing: colours, aligned text, tick steps, labels, and a level scale built from them. An
 * exception from the stream must not pass through cairo's C code, so it is kept in StreamTarget
 * and rethrown once cairo has returned.
 */
#include "plot/drawing.h"

#include <cairo-svg.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "output/output_stream.h"
#include "plot/cairo_handles.h"

namespace cli::plot {
namespace {

// Where cairo writes: the stream, and what it raised.
struct StreamTarget {
  output::OutputStream& out;
  std::exception_ptr failure;
};

cairo_status_t WriteToStream(void* stream, const unsigned char* data, unsigned int size) {
  // Cairo is C: the stream's failure stays here, and the caller reads it.
  auto* target = static_cast<StreamTarget*>(stream);
  try {
    target->out.Write(data, size);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    target->failure = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

}  // namespace

// `rgb` is 0xRRGGBB: 0xFF8000 gives red 1, green about 0.5 and blue 0.
void SetColour(cairo_t* cr, unsigned rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size, double align) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // `align` is the share of the text's width left of x: 0 starts it there, 0.5 centres it, 1 ends
  // it there. The font size must be set before measuring.
  cairo_move_to(cr, x - extents.x_advance * align, y);
  cairo_show_text(cr, text.c_str());
}

// The step is never smaller than span / ticks: a span of 100 over 8 ticks needs 12.5 and gets 15.
// Beyond an hour it is rounded up to whole hours, so 5000 becomes 7200. `ticks` must not be 0.
double NiceStep(double span, int ticks) {
  const double raw = span / ticks;
  for (double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
    if (raw <= step) return step;
  return 3600 * std::ceil(raw / 3600);
}

std::string Clock(double seconds, bool as_clock) {
  char text[32];
  if (!as_clock) {
    std::snprintf(text, sizeof text, "%g", std::round(seconds * 10) / 10 + 0.0);  // + 0.0: never "-0"
    return text;
  }
  // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
  const long whole = std::lround(seconds);
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

void WritePicture(double width, double height, PictureFormat format, output::OutputStream& out,
                  const std::function<void(cairo_t*)>& draw) {
  const bool svg = format == PictureFormat::kSvg;
  // Declared before the surface so as to outlive it: if `draw` throws, destroying the unfinished
  // SVG surface can still write through it.
  StreamTarget target{out, nullptr};
  auto check = [&](cairo_status_t status) {
    // The stream's own exception goes first, as it tells the cause where cairo's status says only
    // that writing failed.
    if (target.failure) std::rethrow_exception(target.failure);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(out.name() + ": " + cairo_status_to_string(status));
  };
  CairoSurface surface(
      svg ? cairo_svg_surface_create_for_stream(WriteToStream, &target, width, height)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
  check(cairo_surface_status(surface.get()));
  {
    CairoContext cr(cairo_create(surface.get()));
    draw(cr.get());
  }
  if (svg) {
    // Finishing writes out what is left of the SVG. Left to the surface's deleter, a failure in
    // that last write would go unreported.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
  } else {
    check(cairo_surface_write_to_png_stream(surface.get(), WriteToStream, &target));
  }
  out.Flush();
}

void DrawLevelScale(cairo_t* cr, const Panel& p, double step_db, const std::string& lowest, const std::string& title,
                    double title_x, double title_size) {
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, p.x, p.y, p.width, p.height);
  cairo_stroke(cr);
  // `step_db` must be above 0 for the loop to end. `lowest` is used only if a tick lands exactly
  // on min_db: a step of 12 reaches -60, while a step of 25 stops at -50.
  for (double db = 0; db >= p.min_db; db -= step_db) {
    cairo_move_to(cr, p.x - 5, p.Y(db));
    cairo_line_to(cr, p.x, p.Y(db));
    cairo_stroke(cr);
    Text(cr, p.x - 8, p.Y(db) + 4, db == p.min_db && !lowest.empty() ? lowest : Clock(db, false), 12, 1);
  }
  // The origin moves to the middle of the panel's height and turns a quarter, so the title reads
  // upwards, centred there. The restore keeps the turn from later drawing.
  cairo_save(cr);
  cairo_translate(cr, title_x, p.y + p.height / 2);
  cairo_rotate(cr, -M_PI / 2);
  Text(cr, 0, 0, title, title_size, 0.5);
  cairo_restore(cr);
}

}  // namespace cli::plot
