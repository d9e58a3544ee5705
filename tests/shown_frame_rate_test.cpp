// The rate of the pictures a file shows: steady pictures with a few missing
// (as a stream-copied cut leaves at its ends) keep their rate, and their
// last picture lasts one frame; frames whose durations vary are read as
// FFMS2 reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "probe/frame_spacing.h"
#include "probe/frame_times.h"

namespace {

// Starts in ticks: `frames` frames `period` apart, the pictures at `missing` left out.
std::vector<int64_t> Starts(int frames, int64_t period, const std::vector<int>& missing = {}) {
  std::vector<int64_t> starts;
  for (int n = 0; n < frames; ++n)
    if (std::find(missing.begin(), missing.end(), n) == missing.end()) starts.push_back(n * period);
  return starts;
}

std::vector<int64_t> Pattern(int frames, const std::vector<int64_t>& durations) {
  std::vector<int64_t> starts;
  int64_t t = 0;
  for (int n = 0; n < frames; t += durations[n++ % durations.size()]) starts.push_back(t);
  return starts;
}

std::vector<int64_t> Rounded2997(int frames) {
  std::vector<int64_t> starts;
  for (int n = 0; n < frames; ++n) starts.push_back(std::llround(n * 1001.0 / 30));
  return starts;
}

TEST(ShownFrameRate, CountsTheMissingPicturesOfASteadyRate) {
  const struct {
    const char* name;
    std::vector<int64_t> starts;
    int64_t tick_num, tick_den;  // milliseconds a tick
    bool steady;
    int64_t periods;
    unsigned fps_num, fps_den;
    int64_t last_ticks;  // how long the last picture lasts
  } cases[] = {
      {"25p_whole", Starts(100, 512), 1000, 12800, true, 99, 25, 1, 512},
      {"25p_two_missing_before_the_last", Starts(100, 512, {97, 98}), 1000, 12800, true, 99, 25, 1, 512},
      {"25p_three_in_a_row_missing", Starts(100, 40, {95, 96, 97}), 1, 1, true, 99, 25, 1, 40},
      {"29.97p_in_milliseconds_one_missing", [] {
         std::vector<int64_t> s = Rounded2997(120);
         s.erase(s.begin() + 118);
         return s;
       }(), 1, 1, true, 119, 30000, 1001, 34},
      // Variable rates: FFMS2's mean, no periods added.
      {"33_and_50_ms", Pattern(90, {33, 33, 50}), 1, 1, false, 89, 1000000, 38539, 33},
      {"every_third_missing", Pattern(90, {40, 40, 80}), 1, 1, false, 89, 1000000, 53033, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double tick_ms = static_cast<double>(c.tick_num) / static_cast<double>(c.tick_den);
    const cli::probe::PictureSpacing spacing = cli::probe::SpacingOf(c.starts, tick_ms);
    EXPECT_EQ(spacing.steady, c.steady);
    EXPECT_EQ(spacing.periods, c.periods);
    unsigned num = 0, den = 0;
    cli::probe::ShownFrameRate("cam.mp4", c.starts, c.tick_num, c.tick_den, &num, &den);
    EXPECT_EQ(num, c.fps_num);
    EXPECT_EQ(den, c.fps_den);
    EXPECT_EQ(cli::probe::LastPictureTicks(c.starts, tick_ms), c.last_ticks);
    // The rhythm says a variable rate only where the durations vary.
    const cli::probe::FrameTimes times =
        cli::probe::FrameTimesOf(c.starts, {c.tick_num, c.tick_den * 1000}, {static_cast<int64_t>(num), den});
    EXPECT_EQ(cli::probe::RhythmOf(times, {static_cast<int64_t>(num), den}).variable, !c.steady);
  }
}

TEST(ShownFrameRate, RefusesWhatFfms2CannotCountEvenWithPicturesMissing) {
  // Half a microsecond apart, one picture missing: no rate either way.
  EXPECT_THROW(cli::probe::ShownFrameRate("cam.mp4", Starts(50, 512, {48}), 1000, 1000000000, nullptr, nullptr),
               std::runtime_error);
}

}  // namespace
