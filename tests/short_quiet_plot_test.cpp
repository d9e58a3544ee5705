// The plot's marks for the quiet stretches too short to be pauses: a band
// of their own, apart from the pauses' shading, with each one's length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "output/output_file.h"
#include "output/output_stream.h"
#include "plot/timeline_plot.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// The fills of the plot's shadings and of the short stretches' lengths, as cairo writes them in SVG.
constexpr const char* kShortQuietFill = "94.901961%,83.137255%,60.784314%";  // 0xf2d49b
constexpr const char* kPauseFill = "61.960784%,78.823529%,94.117647%";       // 0x9ec9f0
constexpr const char* kLengthFill = "54.117647%,35.294118%,0%";              // 0x8a5a00

// The x from and to of each rectangle filled with `fill` that spans the
// level plot's height (rows 60 to 460), in the order drawn.
std::vector<std::pair<double, double>> BandsOf(const std::string& svg, const std::string& fill) {
  const std::string style = "fill:rgb(" + fill + ")";
  std::vector<std::pair<double, double>> bands;
  for (size_t at = svg.find(style); at != std::string::npos; at = svg.find(style, at + 1)) {
    const size_t path = svg.find("\" d=\"M ", at);
    if (path == std::string::npos || svg.find('>', at) < path) continue;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (std::sscanf(svg.c_str() + path, "\" d=\"M %lf %lf L %lf %lf L %lf %lf ", &x0, &y0, &x1, &y1, &x2, &y2) == 6 &&
        y0 == 60 && y1 == 60 && y2 == 460)
      bands.emplace_back(x0, x1);
  }
  return bands;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ShortQuietPlot, EachShortStretchIsABandOfItsOwnWithItsLength) {
  MediaFolder folder;
  cli::plot::Timeline t;
  t.levels.assign(250, 13);
  t.amplitude.assign(250, 0.1);
  t.levels[0] = -1;
  for (int n = 100; n < 140; ++n) t.levels[static_cast<size_t>(n)] = 1;  // a pause of 40 frames
  t.pause_frames = 20;
  t.short_quiet = {{50, 60}, {150, 165}, {200, 201}};
  t.sources.assign(250, 1);
  const std::string path = folder.Path("t.svg");
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::plot::DrawTimeline(t, {0, 250}, out, cli::plot::PictureFormat::kSvg);
  });
  const std::string svg = testing_support::ReadFile(path);
  auto x_of = [](double frame) { return 90 + (1600 - 90 - 30) * frame / 250; };
  const auto bands = BandsOf(svg, kShortQuietFill);
  ASSERT_EQ(bands.size(), 3u) << svg.substr(0, 2000);
  const double spans[][2] = {{50, 60}, {150, 165}, {200, 201}};
  for (size_t k = 0; k < bands.size(); ++k) {
    EXPECT_NEAR(bands[k].first, x_of(spans[k][0]), 0.01) << k;
    EXPECT_NEAR(bands[k].second, x_of(spans[k][1]), 0.01) << k;
  }
  // The pause is shaded as before, in its own colour.
  const auto pauses = BandsOf(svg, kPauseFill);
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_NEAR(pauses[0].first, x_of(100), 0.01);
  EXPECT_NEAR(pauses[0].second, x_of(140), 0.01);
  // "0.40 s" and "0.60 s" fit their bands; a frame's band is too narrow for its length.
  EXPECT_EQ(Count(svg, std::string("<g style=\"fill:rgb(") + kLengthFill + ")"), 2u);
}

TEST(ShortQuietPlot, ThePlotCommandMarksTheGapTooShortToBeAPause) {
  MediaFolder media;
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 200, 64, 48);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 200, 64, 48);
  testing_support::WriteSpeechWav(media.Path("speech.wav"),
                                  {{1.5, true}, {1.1, false}, {1.5, true}, {2.4, false}, {1.5, true}}, 8);
  const CommandResult r = RunVarnello({"plot", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                       media.Path("speech.wav"), "-q", "-o", media.Path("t.svg")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string svg = testing_support::ReadFile(media.Path("t.svg"));
  const auto bands = BandsOf(svg, kShortQuietFill);
  ASSERT_EQ(bands.size(), 1u);
  const double pixels_per_second = (1600 - 90 - 30) / 8.0;
  EXPECT_NEAR((bands[0].first - 90) / pixels_per_second, 1.5, 0.1);
  EXPECT_NEAR((bands[0].second - bands[0].first) / pixels_per_second, 1.1, 0.1);
  EXPECT_EQ(BandsOf(svg, kPauseFill).size(), 1u);
}

}  // namespace
