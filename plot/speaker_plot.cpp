/*
 * Draws a conversation as one picture of fixed width with cairo. DrawConversation settles the
 * window and the height, then WritePicture gets a callback that builds a Drawing and runs it once.
 * Drawing places its marks through Panels, which turn frames and dBFS into pixels, and later steps
 * paint over earlier ones, so their order matters. The layout constants are added up twice, in
 * SpeakerPlotHeight and in Drawing::Draw, and the test for an overview is made in both Draw and
 * DrawConversation: a change to one needs the same change to the other.
 */
#include "plot/speaker_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/counted.h"
#include "plot/drawing.h"

namespace cli::plot {
namespace {

// The margins leave 1600 - 90 - 30 = 1480 pixels for the plot, and DrawLevels makes one bar per
// pixel of that.
constexpr double kWidth = 1600, kLeft = 90, kRight = 30, kTop = 60;
constexpr double kLaneGap = 24, kLaneHeight = 130;  // the gap above each lane holds its name
// The space below the band holds the axis and the key: the axis title's baseline is 38 below the
// band and the key's 62, which leaves 28 under the key.
constexpr double kBandGap = 30, kBandHeight = 40, kBelowBand = 90;
constexpr double kOverviewBand = 16, kOverviewSpace = 60;
constexpr double kMinDb = -80;  // the bottom of each lane's level axis; anything quieter is drawn there

// The people's colours, in their order; the wide camera's is grey.
constexpr unsigned kPersonColours[] = {0x3b6fb6, 0x3a9d5d, 0xc0392b, 0x8e44ad, 0x16a085, 0x7f5a2e, 0xc2185b, 0x2c3e7a};
constexpr unsigned kWideColour = 0x707070;
constexpr unsigned kLevelColour = 0x333333, kFloorColour = 0x888888, kVoiceColour = 0xd62728;
constexpr unsigned kCutColour = 0xff8c00;
constexpr double kTalkingAlpha = 0.22;

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }


// The longest of the plan and the lanes, which may differ in length: 1000 planned cameras and a
// lane of 1010 levels give 1010. The drawing loops therefore stop at the end of their own vector
// as well as at the window's.
int64_t FramesOf(const speakers::SpeakerReport& r, const std::vector<std::vector<float>>& levels) {
  size_t frames = r.plan.cameras.size();
  for (const auto& lane : levels) frames = std::max(frames, lane.size());
  return static_cast<int64_t>(frames);
}

// False for NaN, for the infinities and for kNoSoundDb or less, so that a lane without a usable
// floor gets neither of its dashed lines.
bool Measured(double dbfs) { return std::isfinite(dbfs) && dbfs > speakers::kNoSoundDb; }

// Paints one picture into a cairo context it doesn't own. The report, the levels and the title are
// held by reference and must outlive it.
class Drawing {
 public:
  Drawing(cairo_t* cr, const speakers::SpeakerReport& r, const std::vector<std::vector<float>>& levels,
          const std::string& title, const FrameWindow& window)
      : cr_(cr),
        r_(r),
        levels_(levels),
        title_(title),
        window_(window),
        frames_(FramesOf(r, levels)),
        speakers_(static_cast<int>(r.microphones.size())),
        cuts_(speakers::CutPoints(r.plan)),
        seconds_per_frame_(r.fps_numerator ? static_cast<double>(r.fps_denominator) / r.fps_numerator : 0.04) {}

  // The white ground comes first, since cairo_paint covers the whole surface. The font face chosen
  // here is the one the methods below measure with cairo_text_extents, so it must be set before
  // any of them runs.
  void Draw() {
    SetColour(cr_, 0xffffff);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double plot_width = kWidth - kLeft - kRight;
    double top = kTop;
    // The overview takes 60 pixels and pushes everything below it down. Its panel starts 20 lower
    // than the space does, which leaves room for the line of text DrawOverview writes above it.
    if (window_.first > 0 || window_.end < frames_) {
      DrawOverview(Panel{kLeft, top + 20, plot_width, kOverviewBand, {0, frames_}, kMinDb});
      top += kOverviewSpace;
    }
    // The first lane's top: 60 + 24 = 84 without an overview, 144 with one. The next lanes follow
    // 24 + 130 = 154 pixels apart.
    const double lanes_top = top + kLaneGap;
    for (int m = 0; m < speakers_; ++m)
      DrawLane(Panel{kLeft, top + kLaneGap + m * (kLaneGap + kLaneHeight), plot_width, kLaneHeight, window_, kMinDb},
               m);
    const double band_top = top + speakers_ * (kLaneGap + kLaneHeight) + kBandGap;
    const Panel band{kLeft, band_top, plot_width, kBandHeight, window_, kMinDb};
    DrawCameras(band, true);
    SetColour(cr_, 0x000000);
    Text(cr_, band.x - 8, band_top + 26, "camera", 12, 1);
    DrawTimeAxis(band, band_top + kBandHeight);
    // After the lanes and the camera band, so that the cut lines lie on top of both.
    DrawCuts(band, lanes_top);
    DrawKey(kLeft, band_top + kBandHeight + 62);

    SetColour(cr_, 0x000000);
    Text(cr_, kLeft, 28, title_, 17);
    SetColour(cr_, kCutColour);
    std::string count = common::Counted(static_cast<int64_t>(cuts_.size()), "cut");
    // Asked with the same window and width as DrawCuts uses, so the number written is the number
    // of marks drawn. The count before it is of the whole conversation's cuts, not of the
    // window's.
    const size_t marked = MarkedSwitches(cuts_, window_, plot_width).size();
    if (marked < CutsIn(window_)) count += ", " + std::to_string(marked) + " marked";  // too close to mark each
    Text(cr_, kLeft + plot_width, 28, count, 14, 1);
  }

 private:
  double Seconds(int64_t frame) const { return static_cast<double>(frame) * seconds_per_frame_; }

  // Each run of frames [first, end) of the window where `holds` is true, clipped to the window.
  template <typename Holds>
  void ForEachRun(const FrameWindow& window, size_t frames, Holds holds,
                  const std::function<void(int64_t, int64_t)>& run) const {
    // Bounded by the vector's length too, so that `holds` isn't asked about a frame past its end.
    // The window's first frame must not be negative.
    const auto end = std::min<int64_t>(window.end, static_cast<int64_t>(frames));
    for (int64_t n = window.first; n < end;) {
      if (!holds(n)) {
        ++n;
        continue;
      }
      // `holds` is true at n, so `last` moves at least one frame on and the loop ends. Flags 0 1 1
      // 0 over the window [0, 4) give one call, run(1, 3).
      int64_t last = n;
      while (last < end && holds(last)) ++last;
      run(n, last);
      n = last;
    }
  }

  void DrawTalking(const Panel& p, int m) {
    // A plan may have no talking flags for this microphone; its lane then stays unshaded.
    if (m >= static_cast<int>(r_.plan.talking.size())) return;
    const std::vector<bool>& talking = r_.plan.talking[static_cast<size_t>(m)];
    SetColour(cr_, CameraColour(m, speakers_), kTalkingAlpha);
    ForEachRun(
        p.window, talking.size(), [&](int64_t n) { return talking[static_cast<size_t>(n)]; },
        [&](int64_t first, int64_t end) {
          const double x0 = p.X(static_cast<double>(first)), x1 = p.X(static_cast<double>(end));
          cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 1.0), p.height);
        });
    // One fill for the whole path: where short runs widened to a pixel overlap, the translucent
    // colour is laid once and doesn't darken.
    cairo_fill(cr_);
  }

  // Each turn of this person's that made no cut: a strip along the lane's
  // top in its reason's colour, its reason beside it where there is room:
  // inside the lane and clear of the reason written before it.
  void DrawHeld(const Panel& p, int m) {
    double written_to = p.x - 1;  // where the last reason written ends
    for (const speakers::HeldTurn& turn : r_.plan.held) {
      // `last_frame` belongs to the turn, unlike a window's `end`, hence the `<` here and the + 1
      // below. A turn of frames 10 to 19 in a window that starts at 15 is drawn from X(15) to
      // X(20).
      if (turn.speaker != m || turn.last_frame < p.window.first || turn.first_frame >= p.window.end) continue;
      const double x0 = p.X(static_cast<double>(std::max<int64_t>(turn.first_frame, p.window.first)));
      const double x1 = p.X(static_cast<double>(std::min<int64_t>(turn.last_frame + 1, p.window.end)));
      SetColour(cr_, HeldColour(turn.reason));
      cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 2.0), 10);
      cairo_fill(cr_);
      SetColour(cr_, HeldColour(turn.reason), 0.5);
      cairo_set_line_width(cr_, 1);
      cairo_move_to(cr_, x0 + 0.5, p.y);
      cairo_line_to(cr_, x0 + 0.5, p.y + p.height);
      cairo_stroke(cr_);
      const std::string reason = speakers::ReasonName(turn.reason);
      // The size must be set before measuring, and be the one Text is given below, or the width
      // would not fit the text written.
      cairo_set_font_size(cr_, 11);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, reason.c_str(), &extents);
      // The strip and its line are drawn by now, so a reason without room loses just its text.
      // `written_to` stays where it was, as nothing was written.
      if (x0 + 3 < written_to + 6 || x0 + 3 + extents.x_advance > p.x + p.width) continue;
      SetColour(cr_, 0x000000);
      Text(cr_, x0 + 3, p.y + 22, reason, 11);
      written_to = x0 + 3 + extents.x_advance;
    }
  }

  // The loudest frame in each pixel column.
  void DrawLevels(const Panel& p, int m) {
    if (m >= static_cast<int>(levels_.size())) return;
    const std::vector<float>& levels = levels_[static_cast<size_t>(m)];
    SetColour(cr_, kLevelColour);
    cairo_set_line_width(cr_, 1);
    const double span = static_cast<double>(p.window.end - p.window.first);
    for (int column = 0; column < static_cast<int>(p.width); ++column) {
      // A column covers the frames from its own start to the next column's, and at least one. Over
      // 1480 pixels, 14800 frames put frames 20 to 29 in column 2, while 740 frames show frame 1
      // in both columns 2 and 3.
      const auto from = p.window.first + static_cast<int64_t>(column * span / p.width);
      const auto to = std::max(from + 1, p.window.first + static_cast<int64_t>((column + 1) * span / p.width));
      double loudest = speakers::kNoSoundDb;
      for (int64_t n = from; n < to && n < static_cast<int64_t>(levels.size()); ++n)
        loudest = std::max(loudest, static_cast<double>(levels[static_cast<size_t>(n)]));
      // At or below the axis's bottom the bar would have no height, so the column is left empty.
      if (loudest <= kMinDb) continue;
      // The half pixel puts a line one pixel wide on the column itself instead of across the
      // border of two.
      cairo_move_to(cr_, p.x + column + 0.5, p.Y(kMinDb));
      cairo_line_to(cr_, p.x + column + 0.5, p.Y(loudest));
    }
    cairo_stroke(cr_);
  }

  // A dashed line across the lane at `dbfs`, labelled at its right end.
  void DrawLine(const Panel& p, double dbfs, unsigned colour, const std::string& label) {
    SetColour(cr_, colour);
    cairo_set_line_width(cr_, 1.5);
    const double dash[] = {6, 4};
    cairo_set_dash(cr_, dash, 2, 0);
    const double y = p.Y(dbfs);
    cairo_move_to(cr_, p.x, y);
    cairo_line_to(cr_, p.x + p.width, y);
    cairo_stroke(cr_);
    // The dash pattern stays in the cairo context until changed; without this, the strokes that
    // follow would be dashed as well.
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_font_size(cr_, 12);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, label.c_str(), &extents);
    // A nearly opaque white plate keeps the label readable over the level bars. It reaches 4
    // pixels past the text on both sides: the text ends 4 short of the lane's edge and the plate
    // is 8 wider than it.
    SetColour(cr_, 0xffffff, 0.85);
    cairo_rectangle(cr_, p.x + p.width - 8 - extents.x_advance, y - 17, extents.x_advance + 8, 15);
    cairo_fill(cr_);
    SetColour(cr_, colour);
    Text(cr_, p.x + p.width - 4, y - 5, label, 12, 1);
  }

  // From back to front: shading, level bars, dashed lines, held turns, then the scale. The shading
  // would tint the bars if it came after them.
  void DrawLane(const Panel& p, int m) {
    DrawTalking(p, m);
    DrawLevels(p, m);
    const double floor =
        m < static_cast<int>(r_.plan.floor_db.size()) ? r_.plan.floor_db[static_cast<size_t>(m)] : speakers::kNoSoundDb;
    char label[64];
    // The voice line lies `voice_db` above the floor: a floor of -55 with 12 dB gives -43.
    // Panel::Y holds both lines inside the lane, so a floor of -85 is drawn at the bottom, -80,
    // but its label still says -85.0.
    if (Measured(floor)) {
      std::snprintf(label, sizeof label, "voice %.1f dBFS", floor + r_.rules.voice_db);
      DrawLine(p, floor + r_.rules.voice_db, kVoiceColour, label);
      std::snprintf(label, sizeof label, "floor %.1f dBFS", floor);
      DrawLine(p, floor, kFloorColour, label);
    }
    DrawHeld(p, m);
    DrawLevelScale(cr_, p, 20, "", "dBFS (RMS)", 22, 12);
    // Its name above it, beside a swatch of its person's colour.
    SetColour(cr_, CameraColour(m, speakers_));
    cairo_rectangle(cr_, p.x, p.y - 16, 12, 12);
    cairo_fill(cr_);
    SetColour(cr_, 0x000000);
    Text(cr_, p.x + 18, p.y - 6, r_.microphones[static_cast<size_t>(m)], 13);
  }

  // Empty for an index outside the report's cameras, which DrawCameras takes to mean no label. The
  // index just after the last speaker is the wide camera's.
  std::string CameraLabel(int camera) const {
    if (camera < 0 || camera >= static_cast<int>(r_.cameras.size())) return "";
    const std::string name = FileName(r_.cameras[static_cast<size_t>(camera)]);
    return camera == speakers_ ? "wide: " + name : name;
  }

  // Joins neighbouring frames with the same camera into one rectangle at least half a pixel wide,
  // so that a very short shot still leaves a trace. It serves both the camera band and the
  // unlabelled overview.
  void DrawCameras(const Panel& p, bool labelled) {
    const std::vector<int>& cameras = r_.plan.cameras;
    for (auto n = static_cast<size_t>(p.window.first); n < cameras.size() && n < static_cast<size_t>(p.window.end);) {
      size_t end = n;
      while (end < cameras.size() && end < static_cast<size_t>(p.window.end) && cameras[end] == cameras[n]) ++end;
      SetColour(cr_, CameraColour(cameras[n], speakers_));
      const double x0 = p.X(static_cast<double>(n)), x1 = p.X(static_cast<double>(end));
      cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 0.5), p.height);
      cairo_fill(cr_);
      const std::string label = CameraLabel(cameras[n]);
      if (labelled && !label.empty()) {
        cairo_set_font_size(cr_, 13);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, label.c_str(), &extents);
        if (extents.x_advance + 8 < x1 - x0) {
          SetColour(cr_, 0xffffff);
          Text(cr_, (x0 + x1) / 2, p.y + p.height / 2 + 5, label, 13, 0.5);
        }
      }
      n = end;
    }
  }

  // Counts with the same bounds by which MarkedSwitches picks points, so equal numbers mean that
  // no cut was dropped for crowding.
  size_t CutsIn(const FrameWindow& window) const {
    return static_cast<size_t>(std::count_if(cuts_.begin(), cuts_.end(),
                                             [&](int point) { return point >= window.first && point < window.end; }));
  }

  // Lines from the first lane down through the camera band, where every cut
  // of the window is marked; only on the band where they crowd.
  void DrawCuts(const Panel& band, double lanes_top) {
    const std::vector<int> marked = MarkedSwitches(cuts_, band.window, band.width);
    const bool all = marked.size() == CutsIn(band.window);
    SetColour(cr_, kCutColour);
    cairo_set_line_width(cr_, all ? 1.5 : 1);
    for (int point : marked) {
      const double x = band.X(point);
      cairo_move_to(cr_, x, all ? lanes_top : band.y);
      cairo_line_to(cr_, x, band.y + band.height);
      cairo_stroke(cr_);
      // The arrowhead stands above the first lane even where the line itself is kept to the band.
      cairo_move_to(cr_, x - 5, lanes_top - 9);
      cairo_line_to(cr_, x + 5, lanes_top - 9);
      cairo_line_to(cr_, x, lanes_top - 1);
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
  }

  void DrawTimeAxis(const Panel& p, double y) {
    const double from = Seconds(p.window.first), to = Seconds(p.window.end);
    // At least one frame long, so that neither the step nor the division by `span` below meets
    // zero.
    const double span = std::max(to - from, seconds_per_frame_);
    const bool as_clock = to >= 120;
    const double step = NiceStep(span, 12);
    SetColour(cr_, 0x000000);
    cairo_set_line_width(cr_, 1);
    // Starts at the first multiple of the step inside the window: from 12 s in steps of 5,
    // ceil(2.4) * 5 = 15. The 1e-9 keeps a tick that rounding has put a hair outside either end.
    for (double s = std::ceil(from / step - 1e-9) * step; s <= to + 1e-9; s += step) {
      const double x = p.x + p.width * (s - from) / span;
      cairo_move_to(cr_, x, y);
      cairo_line_to(cr_, x, y + 5);
      cairo_stroke(cr_);
      Text(cr_, x, y + 18, Clock(s, as_clock), 12, 0.5);
    }
    Text(cr_, p.x + p.width / 2, y + 38, as_clock ? "time (h:mm:ss or m:ss)" : "time (s)", 13, 0.5);
  }

  // What the lanes' shading and marks mean, in a line at (x, y).
  void DrawKey(double x, double y) {
    const struct {
      unsigned colour;
      double alpha;
      std::string meaning;
    } keys[] = {
        {CameraColour(0, speakers_), kTalkingAlpha, "shaded: the person talks"},
        {HeldColour(speakers::HeldReason::kShortReply), 1, "short reply: too short to cut"},
        {HeldColour(speakers::HeldReason::kMinShot), 1, "min-shot: the shot on screen too young"},
        {HeldColour(speakers::HeldReason::kCrosstalk), 1, "crosstalk: talking over another"},
        {kVoiceColour, 1, "dashed: the voice line and the floor"},
    };
    for (const auto& key : keys) {
      SetColour(cr_, key.colour, key.alpha);
      cairo_rectangle(cr_, x, y - 10, 18, 12);
      cairo_fill(cr_);
      SetColour(cr_, 0x000000);
      cairo_set_font_size(cr_, 12);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, key.meaning.c_str(), &extents);
      Text(cr_, x + 24, y, key.meaning, 12);
      // The swatch and its gap, the measured text, then 26 pixels before the next entry.
      x += 24 + extents.x_advance + 26;
    }
  }

  void DrawOverview(const Panel& p) {
    DrawCameras(p, false);
    SetColour(cr_, 0x000000);
    Text(cr_, p.x - 8, p.y + p.height - 3, "whole", 12, 1);
    // The window drawn below, marked on the whole: what lies outside it is dimmed.
    const double x0 = p.X(static_cast<double>(window_.first)), x1 = p.X(static_cast<double>(window_.end));
    // The veil must come after the cameras it dims and before the window's outline, which it would
    // pale. At either end of the conversation its rectangle has no width.
    SetColour(cr_, 0xffffff, 0.6);
    cairo_rectangle(cr_, p.x, p.y, x0 - p.x, p.height);
    cairo_rectangle(cr_, x1, p.y, p.x + p.width - x1, p.height);
    cairo_fill(cr_);
    SetColour(cr_, 0x000000);
    cairo_set_line_width(cr_, 2);
    // At least 2 pixels wide, to stay visible: 100 frames out of 180000 would take only 0.8 of the
    // 1480 pixels.
    cairo_rectangle(cr_, x0, p.y, std::max(x1 - x0, 2.0), p.height);
    cairo_stroke(cr_);
    char label[160];
    // Decided by the whole length, so that the three times in the label share one form.
    const bool as_clock = Seconds(frames_) >= 120;
    std::snprintf(label, sizeof label, "below: %s to %s of %s (--from and --to choose the window)",
                  Clock(Seconds(window_.first), as_clock).c_str(), Clock(Seconds(window_.end), as_clock).c_str(),
                  Clock(Seconds(frames_), as_clock).c_str());
    Text(cr_, p.x, p.y - 8, label, 13);
  }

  cairo_t* cr_;
  const speakers::SpeakerReport& r_;
  const std::vector<std::vector<float>>& levels_;
  const std::string& title_;
  const FrameWindow window_;
  const int64_t frames_;
  const int speakers_;
  const std::vector<int> cuts_;
  const double seconds_per_frame_;
};

}  // namespace

unsigned CameraColour(int camera, int speakers) {
  // The test for the wide camera comes first, so its grey isn't part of the cycle. With eight
  // colours, camera 8 of ten speakers takes the first one again; a negative index takes it too.
  if (camera >= speakers) return kWideColour;
  constexpr int kColours = sizeof kPersonColours / sizeof kPersonColours[0];
  return kPersonColours[std::max(camera, 0) % kColours];
}

unsigned HeldColour(speakers::HeldReason reason) {
  switch (reason) {
    case speakers::HeldReason::kShortReply: return 0xf2b134;
    case speakers::HeldReason::kMinShot: return 0x9aa5b1;
    case speakers::HeldReason::kCrosstalk: return 0xe35d9a;
  }
  return 0;
}

// Two microphones without an overview need 60 + 2 * 154 + 30 + 40 + 90 = 528 pixels; Draw then
// puts the camera band at 398.
double SpeakerPlotHeight(size_t microphones, bool overview) {
  return kTop + (overview ? kOverviewSpace : 0) + static_cast<double>(microphones) * (kLaneGap + kLaneHeight) +
         kBandGap + kBandHeight + kBelowBand;
}

void DrawConversation(const speakers::SpeakerReport& report, const std::vector<std::vector<float>>& levels,
                      const std::string& title, const std::optional<FrameWindow>& window, output::OutputStream& out,
                      PictureFormat format) {
  const int64_t frames = FramesOf(report, levels);
  const FrameWindow drawn = window.value_or(WindowOf(-1, -1, frames, report.fps_numerator, report.fps_denominator));
  const bool overview = drawn.first > 0 || drawn.end < frames;
  // The callback borrows this function's locals and arguments, so it must run before WritePicture
  // returns.
  WritePicture(kWidth, SpeakerPlotHeight(report.microphones.size(), overview), format, out,
               [&](cairo_t* cr) { Drawing(cr, report, levels, title, drawn).Draw(); });
}

}  // namespace cli::plot
