// HH:MM:SS.mmm in the command's warnings and reports: times rounded to the
// nearest millisecond, half a millisecond up, carried into the minutes and
// hours; a frame's start at its rate given the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/clock_time.h"
#include "export/switch_report.h"

namespace {

TEST(ClockTime, RoundsToTheMillisecondAndCarries) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00:00.000"},           {0.0004, "00:00:00.000"},         {0.0005, "00:00:00.001"},
               {1.25, "00:00:01.250"},        {59.9994, "00:00:59.999"},        {59.9995, "00:01:00.000"},
               {119.9999, "00:02:00.000"},    {3599.9995, "01:00:00.000"},      {3723.004, "01:02:03.004"},
               {86399.999, "23:59:59.999"},   {360000, "100:00:00.000"},        {-0.0004, "00:00:00.000"},
               {-1.5, "00:00:00.000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(cli::common::ClockTime(c.seconds), c.text);
  }
}

TEST(ClockTime, FrameStartsAtTheirRate) {
  const struct {
    int64_t frame;
    unsigned num, den;
    const char* text;
  } cases[] = {{0, 25, 1, "00:00:00.000"},          {1, 25, 1, "00:00:00.040"},
               {1, 30000, 1001, "00:00:00.033"},    {2, 30000, 1001, "00:00:00.067"},
               {1798, 30000, 1001, "00:00:59.993"}, {1799, 30000, 1001, "00:01:00.027"},
               {90000, 25, 1, "01:00:00.000"},      {5, 0, 1, "00:00:00.000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.num) + "/" + std::to_string(c.den));
    const std::string text = cli::exports::Timecode(c.frame, c.num, c.den);
    EXPECT_EQ(text, c.text);
    if (c.num != 0) {
      EXPECT_EQ(text, cli::common::ClockTime(static_cast<double>(c.frame) * c.den / c.num));
    }
  }
}

}  // namespace
