/*
 * Draws each picture with cairo in RGB and converts it to YV12 by hand. A frame depends only on
 * its number and the constructor's values, so frames can be asked for in any order. The sound is
 * silence of whatever length is requested.
 */
#include "app/pattern_clip.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frameserver/frames.h"
#include "output/bt601.h"
#include "plot/cairo_handles.h"

namespace cli::app {
namespace {

// Splits 0xRRGGBB into cairo's 0 to 1 components; a scale below 1 darkens the colour, which sets
// the stripes (0.55) apart from the background (0.35).
void SetColour(cairo_t* cr, unsigned rgb, double scale = 1) {
  cairo_set_source_rgb(cr, scale * ((rgb >> 16) & 255) / 255.0, scale * ((rgb >> 8) & 255) / 255.0,
                       scale * (rgb & 255) / 255.0);
}

// Draws frame n of the pattern on an RGB surface.
void DrawPattern(cairo_t* cr, int width, int height, int n, double fps, const std::string& label, unsigned colour) {
  SetColour(cr, colour, 0.35);
  cairo_paint(cr);
  // Diagonal stripes that move, so that motion shows in the output.
  SetColour(cr, colour, 0.55);
  const double stripe = height / 6.0;
  // At height 360 a stripe is 60 wide and the pattern repeats every 120 pixels, so moving 4 pixels
  // a frame it looks the same again after 30 frames.
  const double shift = std::fmod(n * 4.0, 2 * stripe);
  // Stripes lean right by the full height, so the first starts that far plus one period left of
  // the picture; otherwise the upper left corner would show gaps as the shift grows.
  for (double x = -height - 2 * stripe + shift; x < width; x += 2 * stripe) {
    cairo_move_to(cr, x, height);
    cairo_line_to(cr, x + height, 0);
    cairo_line_to(cr, x + height + stripe, 0);
    cairo_line_to(cr, x + stripe, height);
    cairo_close_path(cr);
  }
  cairo_fill(cr);

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, height * 0.6);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, label.c_str(), &extents);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Subtracting the bearings centres the inked shape of the label, not its text origin.
  cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, (height - extents.height) / 2 - extents.y_bearing);
  cairo_show_text(cr, label.c_str());

  char counter[64];
  const double seconds = n / fps;
  // Frame 40 at 25 fps is 1.6 s and reads "00:01.60".
  std::snprintf(counter, sizeof counter, "frame %d   %02d:%05.2f", n, static_cast<int>(seconds) / 60,
                std::fmod(seconds, 60.0));
  cairo_set_font_size(cr, height * 0.07);
  cairo_move_to(cr, height * 0.05, height * 0.95);
  cairo_show_text(cr, counter);
}

}  // namespace

PatternClip::PatternClip(const VideoInfo& vi, std::string label, unsigned colour, int source)
    : SourceClip(vi), label_(std::move(label)), colour_(colour), source_(source) {}

PVideoFrame PatternClip::GetFrame(int n, IScriptEnvironment*) {
  const int w = vi_.width, h = vi_.height;
  plot::CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  {
    // The inner scope ends the context before the pixels are read.
    plot::CairoContext cr(cairo_create(surface.get()));
    DrawPattern(cr.get(), w, h, n, static_cast<double>(vi_.fps_numerator) / vi_.fps_denominator, label_, colour_);
  }
  // Cairo requires a flush before the surface's memory is accessed directly.
  cairo_surface_flush(surface.get());
  const uint8_t* rgb = cairo_image_surface_get_data(surface.get());
  // Rows are stepped by the stride, which cairo may pad beyond 4 bytes per pixel.
  const int stride = cairo_image_surface_get_stride(surface.get());

  // To BT.601 limited-range YV12: luma per pixel, chroma per 2x2 block.
  PVideoFrame frame = VideoFrame::New(vi_, frameserver::FrameTag{source_, n});
  uint8_t* luma = frame->data(0);
  const int luma_pitch = frame->layout(0).pitch;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb + y * stride + x * 4;  // B, G, R, unused
      luma[y * luma_pitch + x] = output::Luma(p[2], p[1], p[0]);
    }
  uint8_t* u = frame->data(1);
  uint8_t* v = frame->data(2);
  const int chroma_pitch = frame->layout(1).pitch;
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // Each sum reaches at most 4 * 255 = 1020 before the division, which rounds down. Even
      // dimensions keep 2 * y + 1 and 2 * x + 1 inside the picture.
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rgb + (2 * y + dy) * stride + (2 * x + dx) * 4;
          b += p[0], g += p[1], r += p[2];
        }
      r /= 4, g /= 4, b /= 4;
      u[y * chroma_pitch + x] = output::Cb(r, g, b);
      v[y * chroma_pitch + x] = output::Cr(r, g, b);
    }
  return frame;
}

// The start position is ignored because every sample is zero; buf must have room for count samples
// of all channels.
void PatternClip::GetAudio(void* buf, int64_t, int64_t count, IScriptEnvironment*) {
  std::memset(buf, 0, static_cast<size_t>(count) * vi_.BytesPerChannelSample() * vi_.nchannels);
}

}  // namespace cli::app
