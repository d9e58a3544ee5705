// The timeline picture: its time window, the pauses it shades, and the plot
// command's window options.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "filter/filter_sizes.h"
#include "filter/varnello_filter.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "output/output_file.h"
#include "output/output_stream.h"
#include "plot/cairo_handles.h"
#include "plot/timeline_plot.h"
#include "tests/support/test_media.h"

namespace {

using cli::plot::FrameWindow;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// 0.2 s times 25 fps gives five frames, so a quiet run needs six frames to count as a pause. The
// cases built on runs of five and six depend on this value, on 25 fps clips and on the literal 5
// handed to PauseRuns staying in step.
constexpr float kFivePauseFrames = 0.2f;  // psec: five frames at 25 fps

// One to three colon-separated fields are read in base 60, so 1:02:03.5 is 3600 + 120 + 3.5 =
// 3723.5 seconds. Signs, leading spaces, empty fields, trailing letters and nan are refused rather
// than read in part. 1e308:0:0 is refused too, because that many hours in seconds is beyond a
// double.
TEST(Plot, TimePositionsAreSecondsOrClockTimes) {
  const struct {
    const char* text;
    double seconds;  // < 0: refused
  } cases[] = {{"90", 90},  {"90.5", 90.5}, {"1:30", 90},  {"1:02:03.5", 3723.5}, {"0:00", 0},  {"", -1},
               {"abc", -1}, {"-5", -1},     {"+5", -1},    {"1:2:3:4", -1},      {"1::2", -1}, {" 5", -1},
               {"1:30x", -1}, {"1:", -1},   {"nan", -1}, {"1e308:0:0", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.seconds < 0) {
      EXPECT_THROW(cli::plot::ParseTimePosition(c.text), std::invalid_argument);
    } else {
      EXPECT_DOUBLE_EQ(cli::plot::ParseTimePosition(c.text), c.seconds);
    }
  }
}

// A from or to of -1 means the option was not given. The five-minute limit, 300 s x 25 = 7500
// frames, applies when both are absent; with from alone the window runs to the end of the
// recording. The end is exclusive, so a start at 10 s in 250 frames lands on frame 250 and is
// refused, while a to past the end is cut back to the last frame.
TEST(Plot, TheWindowIsTheWholeOfAShortRecordingAndTheStartOfALongOne) {
  const struct {
    const char* name;
    double from, to;
    int64_t frames;
    int64_t first, end;  // end 0: refused
  } cases[] = {
      {"short whole", -1, -1, 250, 0, 250},        {"hour: first 5 minutes", -1, -1, 90000, 0, 7500},
      {"from half an hour", 1800, -1, 90000, 45000, 90000}, {"to a minute", -1, 60, 90000, 0, 1500},
      {"from 4 s to 8 s", 4, 8, 250, 100, 200}, {"to past the end", 2, 99, 250, 50, 250},
      {"from past the end", 10, -1, 250, 0, 0},    {"to before from", 5, 4, 250, 0, 0},
      {"empty", 5, 5, 250, 0, 0},
      // Times far past the end are compared before they are rounded to frames.
      {"from 1e19", 1e19, -1, 250, 0, 0},          {"from 3.7e17", 3.7e17, 5, 250, 0, 0},
      {"from 1e300 to 1e301", 1e300, 1e301, 250, 0, 0}, {"to 1e19", 2, 1e19, 250, 50, 250},
      {"to 1e300 alone", -1, 1e300, 250, 0, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted window holds at least one frame, so its end is above 0 and 0 is free to mark a
    // refusal.
    if (c.end == 0) {
      EXPECT_THROW(cli::plot::WindowOf(c.from, c.to, c.frames, 25, 1), std::invalid_argument);
      continue;
    }
    const FrameWindow w = cli::plot::WindowOf(c.from, c.to, c.frames, 25, 1);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.end, c.end);
  }
  // 29.97 fps: five minutes are 8991 frames.
  EXPECT_EQ(cli::plot::WindowOf(-1, -1, 107892, 30000, 1001).end, 8991);
}

TEST(Plot, OnlyQuietRunsLongerThanAPauseArePauses) {
  //                              0   1  2  3  4  5  6  7  8  9  10 11
  const std::vector<int> levels = {-1, 0, 0, 0, 5, 0, 0, 1, 1, 1, 1, 3};
  // With plevel 1 the run of levels 0, 0, 1, 1, 1, 1 covers frames 5 to 10. That is six frames,
  // more than 3, and the loud frame 11 is its exclusive end.
  const std::vector<FrameWindow> runs = cli::plot::PauseRuns(levels, 1, 3);
  ASSERT_EQ(runs.size(), 1u);  // frames 1-3 are three quiet frames: not more than 3
  EXPECT_EQ(runs[0].first, 5);
  EXPECT_EQ(runs[0].end, 11);
  // The same six-frame run against a limit of 6 is no pause: the length has to exceed the limit,
  // not just reach it.
  EXPECT_EQ(cli::plot::PauseRuns(levels, 1, 6).size(), 0u);
  EXPECT_EQ(cli::plot::PauseRuns(levels, 5, 3).size(), 1u);  // at plevel 5 every measured frame is quiet
}

// The switch points of the filter itself over a control of these frame
// levels (frame 0's included, which the filter never measures).
std::vector<int> FilterSwitchPoints(const std::vector<int>& levels, int plevel, int switchat) {
  // The environment is declared before the filter, so it outlives the clip that was built with it.
  frameserver::ScriptEnvironment env;
  const int frames = static_cast<int>(levels.size());
  const VideoInfo vi = generated::WithAudio(generated::VideoDescription(64, 48, 25, 1, frames), 48000, SAMPLE_INT16, 1);
  // Kept as a raw pointer so that its levels can be set before the filter takes it over. The PClip
  // reference counting then owns it, so it must not be deleted here.
  auto* control = new generated::SyntheticClip(vi, 3);
  control->set_frame_levels(levels);
  PClip filter(new varnello::VarnelloFilter(new generated::SyntheticClip(vi, 1), new generated::SyntheticClip(vi, 2),
                                            control, kFivePauseFrames, plevel, switchat, &env));
  std::vector<int> points;
  // Counting starts from source 1, so a filter that already shows source 2 at frame 0 is recorded
  // as a switch at 0. The cases with a pause from frame 1 and switchat 0 expect exactly that.
  int previous = 1;
  for (int n = 0; n < frames; ++n) {
    const int source = filter->GetFrame(n, &env)->tag().source;
    if (source != previous) points.push_back(n);
    previous = source;
  }
  return points;
}

// Per-frame levels from runs of (frame count, level), frame 0 first.
std::vector<int> Levels(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> levels;
  // For example, {{1, -1}, {10, 40}} becomes eleven entries: one -1, then ten 40s.
  for (const auto& [count, level] : runs) levels.insert(levels.end(), static_cast<size_t>(count), level);
  return levels;
}

// Windows as (first, end) pairs, which a failure prints.
std::vector<std::pair<int64_t, int64_t>> Spans(const std::vector<FrameWindow>& windows) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const FrameWindow& w : windows) spans.emplace_back(w.first, w.end);
  return spans;
}

TEST(Plot, ShadesThePausesTheFilterSwitchesAt) {
  const VideoInfo vi = generated::VideoDescription(64, 48, 25, 1, 100);
  // Ties the filter's own frame count to the 5 passed to PauseRuns below. If the two differed, the
  // comparison of pauses with switch points would be between different rules.
  ASSERT_EQ(varnello::DeriveFilterSizes(vi, generated::WithAudio(vi, 48000, SAMPLE_INT16, 1), kFivePauseFrames)
                .pause_frames,
            5);
  constexpr int kQuiet = 2, kLoud = 40;  // plevel 2: a level of 2 is quiet, 3 loud
  const struct {
    const char* name;
    std::vector<int> levels;
    std::vector<FrameWindow> pauses;
  } cases[] = {
      // Frame 0 stands as the last loud frame: six quiet frames from it are five quiet frames measured.
      {"six quiet from frame 0", Levels({{6, kQuiet}, {10, kLoud}}), {}},
      {"seven quiet from frame 0", Levels({{7, kQuiet}, {10, kLoud}}), {{1, 7}}},
      {"six quiet after a loud frame 0", Levels({{1, kLoud}, {6, kQuiet}, {10, kLoud}}), {{1, 7}}},
      {"five in the middle", Levels({{10, kLoud}, {5, 0}, {10, kLoud}}), {}},
      {"six in the middle", Levels({{10, kLoud}, {6, 0}, {10, kLoud}}), {{10, 16}}},
      {"at plevel and just above", Levels({{10, kLoud}, {6, kQuiet}, {4, 3}, {6, 1}, {1, 3}, {5, 0}, {3, kLoud}}),
       {{10, 16}, {20, 26}}},
      {"five at the end", Levels({{10, kLoud}, {5, 0}}), {}},
      {"six at the end", Levels({{10, kLoud}, {6, 0}}), {{10, 16}}},
      {"long at the end", Levels({{10, kLoud}, {30, 0}}), {{10, 40}}},
      {"all quiet", Levels({{20, 0}}), {{1, 20}}},
      {"one loud frame between pauses", Levels({{4, kLoud}, {8, 0}, {1, kLoud}, {6, 0}, {2, kLoud}}),
       {{4, 12}, {13, 19}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The levels as given, and as the command measures them: frame 0 left unmeasured.
    std::vector<int> measured = c.levels;
    // Both forms must give the same pauses, since a run never starts at frame 0 whatever its level
    // is.
    measured[0] = -1;
    for (const std::vector<int>& levels : {c.levels, measured})
      EXPECT_EQ(Spans(cli::plot::PauseRuns(levels, kQuiet, 5)), Spans(c.pauses)) << "frame 0 at " << levels[0];
    // Each pause is the filter's: it switches switchat tenths of six frames after the frame before it.
    for (int switchat : {0, 5, 10}) {
      // A pause {10, 16} has frame 9 as its last loud frame, so switchat 0, 5 and 10 expect
      // switches at 9, 12 and 15. The multiplication comes before the integer division: 6 * 5 / 10
      // is 3, whereas 5 / 10 first would give 0.
      std::vector<int> expected;
      for (const FrameWindow& pause : c.pauses)
        expected.push_back(static_cast<int>(pause.first - 1 + 6 * switchat / 10));
      EXPECT_EQ(FilterSwitchPoints(c.levels, kQuiet, switchat), expected) << "switchat " << switchat;
    }
  }
  // Where the control's read failed the filter stopped: a pause ends with the last frame measured.
  EXPECT_EQ(Spans(cli::plot::PauseRuns(Levels({{1, -1}, {10, kLoud}, {8, 0}, {5, -1}}), kQuiet, 5)), Spans({{11, 19}}));
}

// The colour of a pixel of a PNG.
uint32_t PixelAt(const std::string& path, int x, int y) {
  cli::plot::CairoSurface png(cairo_image_surface_create_from_png(path.c_str()));
  // EXPECT rather than ASSERT, because the fatal form can only be used in a function returning
  // void.
  EXPECT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(png.get());
  // The stride is in bytes and may include padding, so it is applied to the byte pointer before
  // the cast to 32-bit pixels.
  const auto* row = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png.get()));
  // The mask drops the top byte, which holds alpha or is unused, leaving red, green and blue from
  // high to low. White is then 0xffffff.
  return row[x] & 0xffffff;
}

TEST(Plot, ShadesPausesAndNotShortQuietRuns) {
  MediaFolder folder;
  cli::plot::Timeline t;
  t.levels.assign(250, 13);  // loud, -19.8 dBFS
  t.amplitude.assign(250, 0.1);
  for (int n = 50; n < 60; ++n) t.levels[n] = 1;    // 10 quiet frames: too short
  for (int n = 100; n < 200; ++n) t.levels[n] = 1;  // 100: a pause
  t.levels[0] = -1;
  t.sources.assign(250, 1);
  // The limit of 50 lies between the two quiet runs, 10 and 100 frames long, so just the second is
  // to be shaded.
  t.pause_frames = 50;
  const std::string path = folder.Path("t.png");
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::plot::DrawTimeline(t, {0, 250}, out, cli::plot::PictureFormat::kPng);
  });
  // Just below the top of the level plot, well above the loud frames' bars.
  auto x_of = [](int frame) { return static_cast<int>(90 + (1600 - 90 - 30) * (frame + 0.5) / 250); };
  // Frame 55 is in the middle of the short quiet run, at x = 90 + 1480 * 55.5 / 250, cut to 418.
  // The background there has to stay white, as it does at loud frame 20.
  EXPECT_EQ(PixelAt(path, x_of(55), 65), 0xffffffu);
  EXPECT_EQ(PixelAt(path, x_of(20), 65), 0xffffffu);
  EXPECT_NE(PixelAt(path, x_of(150), 65), 0xffffffu);
  // The lowest byte is blue and bits 16 to 23 are red, so this checks the tint without fixing the
  // exact shade.
  EXPECT_GT(PixelAt(path, x_of(150), 65) & 0xff, (PixelAt(path, x_of(150), 65) >> 16) & 0xff);  // blue
}

TEST(Plot, SwitchMarksAreThinnedWhereTheyCrowd) {
  std::vector<int> hourly;  // 305 switches over an hour at 25 fps, 4.9 pixels apart across 1480
  // The last point is 100 + 295 * 304 = 89780, still inside the 90000 frames. Keeping every other
  // one of 305 leaves 153, about 9.7 pixels apart. From 9000 to 18000 the points k = 31 to 60 fall
  // inside, which makes 30.
  for (int k = 0; k < 305; ++k) hourly.push_back(100 + 295 * k);
  const struct {
    const char* name;
    std::vector<int> points;
    FrameWindow window;
    size_t marked;
  } cases[] = {
      {"apart", {74, 184}, {0, 250}, 2},
      {"crowded", hourly, {0, 90000}, 153},        // every other one
      {"window_of_them", hourly, {9000, 18000}, 30},  // ten times wider apart: each
      {"outside", {74, 184}, {100, 250}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> marked = cli::plot::MarkedSwitches(c.points, c.window, 1480);
    EXPECT_EQ(marked.size(), c.marked);
    const double pixels_per_frame = 1480.0 / static_cast<double>(c.window.end - c.window.first);
    // Starts at the second mark, since each is measured against the one before it.
    for (size_t k = 1; k < marked.size(); ++k)
      EXPECT_GE((marked[k] - marked[k - 1]) * pixels_per_frame, cli::plot::kLeastMarkGap) << marked[k];
  }
}

// Pixels of the switch marks' orange in rows [top, bottom) of a PNG.
int OrangePixels(const std::string& path, int top, int bottom) {
  cli::plot::CairoSurface png(cairo_image_surface_create_from_png(path.c_str()));
  const unsigned char* data = cairo_image_surface_get_data(png.get());
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png.get()));
    for (int x = 0; x < cairo_image_surface_get_width(png.get()); ++x) {
      const unsigned r = (row[x] >> 16) & 255, g = (row[x] >> 8) & 255, b = row[x] & 255;
      // The comparison adds 0 or 1. Ranges instead of one exact colour also accept pixels blended
      // at a line's edge, while white fails on its blue of 255.
      count += r > 200 && g > 90 && g < 190 && b < 90;
    }
  }
  return count;
}

TEST(Plot, CrowdedSwitchesLeaveTheLevelAndTheThresholdClear) {
  MediaFolder folder;
  const struct {
    const char* name;
    int switches;
    bool over_the_level;
  } cases[] = {{"few", 6, true}, {"crowded", 305, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cli::plot::Timeline t;
    t.levels.assign(90000, 13);
    t.amplitude.assign(90000, 0.1);
    t.sources.assign(90000, 1);
    // The division gives 15000 frames between six switches and 295 between 305 of them, the latter
    // being the spacing of the crowded case in the thinning test.
    for (int k = 0; k < c.switches; ++k) t.switch_points.push_back(100 + (90000 / c.switches) * k);
    // Stepping by two fills source 2 from each even-numbered switch up to the next one, so sources
    // and switch points agree. With 305 points the last has no successor, and its stretch runs to
    // the end.
    for (size_t k = 0; k < t.switch_points.size(); k += 2)
      std::fill(t.sources.begin() + t.switch_points[k],
                k + 1 < t.switch_points.size() ? t.sources.begin() + t.switch_points[k + 1] : t.sources.end(), 2);
    const std::string path = folder.Path(std::string(c.name) + ".png");
    cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
      cli::plot::DrawTimeline(t, {0, 90000}, out, cli::plot::PictureFormat::kPng);
    });
    // The level plot spans rows 60 to 460; the marks' heads sit above it, the source band below.
    EXPECT_GT(OrangePixels(path, 50, 60), 0);
    // Two rows are left out at the top and bottom of the plot, so that marks touching its edges do
    // not count as lying over the level.
    EXPECT_EQ(OrangePixels(path, 62, 458) > 0, c.over_the_level);
    EXPECT_GT(OrangePixels(path, 490, 530), 0);
  }
}

// The PNG's height, from its header.
uint32_t PngHeight(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A PNG starts with an 8-byte signature, then the IHDR chunk's length, name and width, 4 bytes
  // each, which puts the height at bytes 20 to 23. Zeroing the buffer makes an unreadable file
  // report height 0.
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // The height is stored big-endian: bytes 0, 0, 2, 108 give 2 * 256 + 108 = 620.
  return (uint32_t{header[20]} << 24) | (uint32_t{header[21]} << 16) | (uint32_t{header[22]} << 8) | header[23];
}

TEST(Plot, AWindowOfTheRecordingGetsAnOverviewAbove) {
  MediaFolder media;
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 250);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 250);
  // The segments add up to 2.0 + 2.4 + 5.6 = 10 seconds, the length of the 250-frame cameras.
  testing_support::WriteSpeechWav(media.Path("speech.wav"), {{2.0, true}, {2.4, false}, {5.6, true}}, 10);
  auto plot = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = {"plot", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                     media.Path("speech.wav"), "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return RunVarnello(args);
  };
  // The upper-case extension is deliberate input: it has to be accepted as PNG as well.
  const CommandResult whole = plot({"-o", media.Path("whole.PNG")});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  // The two options use both notations, plain seconds and a clock time.
  const CommandResult window = plot({"-o", media.Path("window.png"), "--from", "2", "--to", "0:06.5"});
  ASSERT_EQ(window.exit_code, 0) << window.err;
  EXPECT_EQ(PngHeight(media.Path("whole.PNG")), 620u);
  // The overview adds 130 rows to the 620 of a picture of the whole recording.
  EXPECT_EQ(PngHeight(media.Path("window.png")), 750u);

  const CommandResult past = plot({"-o", media.Path("past.png"), "--from", "0:20"});
  EXPECT_EQ(past.exit_code, 2);
  EXPECT_NE(past.err.find("--from is past the end of the recording (0:10)"), std::string::npos) << past.err;
  const CommandResult bad = plot({"-o", media.Path("bad.png"), "--to", "soon"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("soon is not a time"), std::string::npos) << bad.err;
  // A refused window must leave no output file behind.
  EXPECT_FALSE(std::ifstream(media.Path("past.png")).good());
  // 1e19 is a well-formed number, so it passes the parser and must be refused as past the end. At
  // 25 fps it would not fit in a 64-bit frame number.
  const CommandResult far = plot({"-o", media.Path("far.png"), "--from", "1e19"});
  EXPECT_EQ(far.exit_code, 2);
  EXPECT_NE(far.err.find("--from is past the end of the recording (0:10)"), std::string::npos) << far.err;
  // A far --to is cut to the end instead of refused, and since --from still leaves out the first
  // two seconds, the picture keeps its overview.
  const CommandResult to_far = plot({"-o", media.Path("to-far.png"), "--from", "2", "--to", "1e19"});
  EXPECT_EQ(to_far.exit_code, 0) << to_far.err;
  EXPECT_EQ(PngHeight(media.Path("to-far.png")), 750u);
  // Covers the successful and the refused runs together, so no temporary output may remain from
  // either.
  for (const std::string& name : testing_support::FilesIn(media.folder))
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

}  // namespace
