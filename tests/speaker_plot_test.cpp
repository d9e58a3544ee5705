// The conversation's picture for two and three microphones, with and
// without a wide camera, whole and a window of it: its size, and the camera
// lane in each camera's colour where that camera is on screen.
#include "plot/speaker_plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/output_stream.h"
#include "plot/cairo_handles.h"
#include "tests/support/test_media.h"

namespace {

using cli::plot::FrameWindow;
using cli::speakers::ShotReason;
using cli::speakers::SpeakerReport;
using testing_support::MediaFolder;

// `people` talking in turn, 50 frames each at 25 fps, then all at once for
// 40 frames: the wide camera's where there is one, else the last speaker's
// held. The first person's short reply in the second turn made no cut.
SpeakerReport Turns(int people, bool wide) {
  SpeakerReport r;
  for (int p = 0; p < people; ++p) {
    r.cameras.push_back("/shoot/person" + std::to_string(p + 1) + ".mp4");
    r.microphones.push_back("person" + std::to_string(p + 1) + ".wav");
  }
  if (wide) r.cameras.push_back("/shoot/wide.mp4");
  r.wide = wide;
  const int frames = 50 * people + 40;
  r.plan.talking.assign(static_cast<size_t>(people), std::vector<bool>(static_cast<size_t>(frames), false));
  for (int p = 0; p < people; ++p) {
    r.plan.shots.push_back({50 * p, 50 * p + 49, p, p, p ? ShotReason::kSpeaks : ShotReason::kFirstSpeaker});
    for (int n = 50 * p; n < frames; ++n)
      if (n < 50 * p + 45 || n >= 50 * people) r.plan.talking[static_cast<size_t>(p)][static_cast<size_t>(n)] = true;
  }
  for (int n = 60; n < 70; ++n) r.plan.talking[0][static_cast<size_t>(n)] = true;
  r.plan.held.push_back({60, 69, 0, cli::speakers::HeldReason::kShortReply});
  if (wide)
    r.plan.shots.push_back({50 * people, frames - 1, people, -1, ShotReason::kCrosstalk});
  else
    r.plan.shots.back().last_frame = frames - 1;
  for (const auto& shot : r.plan.shots)
    r.plan.cameras.insert(r.plan.cameras.end(), static_cast<size_t>(shot.last_frame - shot.first_frame + 1),
                          shot.camera);
  r.plan.floor_db.assign(static_cast<size_t>(people), -65);
  r.plan.speech_db.assign(static_cast<size_t>(people), -24);
  return r;
}

// Each microphone's levels: its person's speech where they talk, another's
// heard across the room where they do not.
std::vector<std::vector<float>> LevelsOf(const SpeakerReport& r) {
  std::vector<std::vector<float>> levels;
  for (const auto& talking : r.plan.talking) {
    levels.emplace_back();
    for (bool talks : talking) levels.back().push_back(talks ? -24.0f : -48.0f);
  }
  return levels;
}

struct Png {
  explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  int width() const { return cairo_image_surface_get_width(surface.get()); }
  int height() const { return cairo_image_surface_get_height(surface.get()); }
  uint32_t At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface.get()))[x] & 0xffffff;
  }
  cli::plot::CairoSurface surface;
};

TEST(SpeakerPlot, TheCameraLaneShowsEachCameraInItsColour) {
  MediaFolder folder;
  const struct {
    const char* name;
    int people;
    bool wide;
    std::optional<FrameWindow> window;
  } cases[] = {
      {"two", 2, false, std::nullopt},
      {"two_and_wide", 2, true, std::nullopt},
      {"three", 3, false, std::nullopt},
      {"three_and_wide", 3, true, std::nullopt},
      {"three_and_wide_window", 3, true, FrameWindow{25, 170}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpeakerReport r = Turns(c.people, c.wide);
    const std::string path = folder.Path(std::string(c.name) + ".png");
    cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
      cli::plot::DrawConversation(r, LevelsOf(r), "a conversation", c.window, out, cli::plot::PictureFormat::kPng);
    });
    const Png png(path);
    ASSERT_EQ(cairo_surface_status(png.surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(png.width(), 1600);
    EXPECT_EQ(png.height(), static_cast<int>(cli::plot::SpeakerPlotHeight(c.people, c.window.has_value())));

    // The camera lane lies 40 pixels high, 90 above the picture's foot.
    const FrameWindow w = c.window.value_or(FrameWindow{0, static_cast<int64_t>(r.plan.cameras.size())});
    const int lane_y = png.height() - 90 - 40 + 5;
    std::set<unsigned> colours;
    for (int frame : {10, 40, 75, 120, 165}) {
      if (frame < w.first || frame >= w.end || frame >= static_cast<int>(r.plan.cameras.size())) continue;
      SCOPED_TRACE(frame);
      const int x = static_cast<int>(90 + 1480 * (frame + 0.5 - static_cast<double>(w.first)) /
                                              static_cast<double>(w.end - w.first));
      const int camera = r.plan.cameras[static_cast<size_t>(frame)];
      EXPECT_EQ(png.At(x, lane_y), cli::plot::CameraColour(camera, c.people));
      colours.insert(png.At(x, lane_y));
    }
    // The speakers' cameras each their own colour, the wide camera's another.
    EXPECT_EQ(static_cast<int>(colours.size()), c.people + (c.wide ? 1 : 0));
  }
}

TEST(SpeakerPlot, EveryCameraOfEightHasAColourOfItsOwn) {
  for (int speakers : {2, 3, 8}) {
    std::set<unsigned> colours;
    for (int camera = 0; camera <= speakers; ++camera) colours.insert(cli::plot::CameraColour(camera, speakers));
    EXPECT_EQ(static_cast<int>(colours.size()), speakers + 1) << speakers;
  }
}

TEST(SpeakerPlot, CutsAreMarkedAcrossTheLanes) {
  MediaFolder folder;
  const SpeakerReport r = Turns(2, true);
  const std::string path = folder.Path("cuts.png");
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::plot::DrawConversation(r, LevelsOf(r), "cuts", std::nullopt, out, cli::plot::PictureFormat::kPng);
  });
  const Png png(path);
  // The cut at frame 50 of 140: orange down through both lanes (60 to 368) and the camera band.
  auto orange = [&](int x, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      const uint32_t p = png.At(x, y);
      const unsigned red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
      count += red > 200 && green > 90 && green < 190 && blue < 90;
    }
    return count;
  };
  const int cut_x = static_cast<int>(90 + 1480 * 50.0 / 140);
  int most = 0;
  for (int x = cut_x - 1; x <= cut_x + 1; ++x) most = std::max(most, orange(x, 90, 360));
  EXPECT_GT(most, 200);
  EXPECT_EQ(orange(static_cast<int>(90 + 1480 * 25.0 / 140), 90, 360), 0);  // mid-shot: none
  // The first person's short reply, frames 60 to 69, along the top of the first lane (from row 84).
  const int reply_x = static_cast<int>(90 + 1480 * 65.5 / 140);
  EXPECT_EQ(png.At(reply_x, 88), cli::plot::HeldColour(cli::speakers::HeldReason::kShortReply));
  EXPECT_NE(png.At(static_cast<int>(90 + 1480 * 80.5 / 140), 88),
            cli::plot::HeldColour(cli::speakers::HeldReason::kShortReply));
  EXPECT_NE(png.At(reply_x, 88 + 154),
            cli::plot::HeldColour(cli::speakers::HeldReason::kShortReply));  // not the second's
}

TEST(SpeakerPlot, WritesSvgToo) {
  MediaFolder folder;
  const SpeakerReport r = Turns(3, true);
  const std::string path = folder.Path("conversation.svg");
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::plot::DrawConversation(r, LevelsOf(r), "svg", FrameWindow{10, 100}, out, cli::plot::PictureFormat::kSvg);
  });
  std::ifstream in(path);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
