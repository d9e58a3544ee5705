// The timeline's times of a file hold for any timestamps: spans beyond what
// a file may last, and time bases no file has, are refused with a line, and
// durations stay within what callers may scale.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "probe/frame_times.h"

namespace {

TEST(TimelineRange, TimesBeyondWhatAFileMayLastAreRefused) {
  struct Case {
    const char* name;
    std::vector<int64_t> stored;
    cli::probe::Fraction tick;
  };
  const Case cases[] = {
      {"from the lowest to the highest 64-bit time", {INT64_MIN, INT64_MAX}, {1, 1000}},
      {"a frame after 12 days", {0, 40, int64_t{1000} * 86400 * 12}, {1, 1000}},
      {"a time base of 0", {0, 40}, {1, 0}},
      {"a negative time base", {0, 40}, {-1, 1000}},
      {"a time base no file has", {0, 40}, {1, INT64_MAX}},
  };
  for (const Case& c : cases)
    EXPECT_THROW(cli::probe::FrameTimesOf(c.stored, c.tick, {25, 1}), std::range_error) << c.name;
}

TEST(TimelineRange, DurationsAreExactOrToTheMicrosecondAndNeverOverflow) {
  // A 90 kHz file of 100 frames: 4 s exactly.
  std::vector<int64_t> stored;
  for (int n = 0; n < 100; ++n) stored.push_back(int64_t{1} << 40 | n * 3600);
  const cli::probe::Fraction exact = cli::probe::Duration(cli::probe::FrameTimesOf(stored, {1, 90000}, {25, 1}));
  EXPECT_EQ(exact.num, 4);
  EXPECT_EQ(exact.den, 1);
  // A prime time base: to the nearest microsecond.
  const cli::probe::FrameTimes prime = cli::probe::FrameTimesOf({0, 100000000}, {1, 2147483647}, {25, 1});
  const cli::probe::Fraction rounded = cli::probe::Duration(prime);
  EXPECT_EQ(1000000 % rounded.den, 0) << rounded.den;
  EXPECT_NEAR(static_cast<double>(rounded.num) / rounded.den, static_cast<double>(prime.end) / 2147483647, 5e-7);
  // Times made up directly, as far as 64 bits go.
  cli::probe::FrameTimes times;
  times.starts = {0};
  times.end = INT64_MAX;
  times.tick = {INT64_MAX, 1};
  EXPECT_THROW(cli::probe::Duration(times), std::range_error);
}

}  // namespace
