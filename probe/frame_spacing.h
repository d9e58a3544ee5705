// How far apart a file's pictures are on average, as FFMS2 counts it: its
// rate is a million over that mean in whole microseconds. And the rate of
// the pictures a file shows, counted the same way over the frame periods
// they span, so that a constant-rate camera cut where a few of its
// pictures fell out keeps its rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli::probe {

// The mean microseconds between `frames` pictures whose first and last
// start at these ticks of ms_num / ms_den milliseconds, computed in double
// precision in FFMS2's order (the span exactly, for times below 2^53).
double MeanFrameMicroseconds(int64_t first, int64_t last, int64_t ms_num, int64_t ms_den, int64_t frames);

// Throws std::runtime_error naming the file unless that mean makes a rate:
// at least 1 microsecond (a rate's denominator of 0 otherwise) and at most
// INT_MAX microseconds (about 36 minutes). Two frames or more.
void RequireCountableFrameSpacing(const std::string& path, double mean_microseconds);

// The rate FFMS2 gives pictures that are `mean` microseconds apart on
// average: a million over it in whole microseconds, or the common rate (24,
// 25, 30, 48, 50, 60, 100, 120 fps, and their 1000/1001 counterparts) that
// lies close. The rule of the FFMS2 that Ffms2RateRuleHolds accepts. False,
// with the rate untouched, for a mean that RequireCountableFrameSpacing
// refuses: below 1 microsecond the whole microseconds are 0, a rate's
// denominator, and from INT_MAX + 1 on they leave the denominator's range.
bool RateLikeFfms2(double mean, unsigned* fps_num, unsigned* fps_den);

// How the pictures starting at `starts` (in display order, ascending, in
// ticks of `tick_ms` milliseconds) follow one another.
struct PictureSpacing {
  // At one rate, a few pictures missing at most: every spacing is one frame
  // period, within the rounding of stored times (1.5 ms and a tick), or a
  // whole number of them, and those longer ones are no more than two or one
  // in twenty of the spacings. A stream-copied cut of a camera leaves such
  // gaps where it drops the B-frames whose references it cut off.
  bool steady = false;
  // Frame periods from the first start to the last: one a spacing, and the
  // missing pictures' too where steady.
  int64_t periods = 0;
  // Where steady, the mean frame period in ticks.
  double period_ticks = 0;
};
PictureSpacing SpacingOf(const std::vector<int64_t>& starts, double tick_ms);

// How long the last of the pictures starting at `starts` (two or more, as
// for SpacingOf) lasts, in ticks: as long as the spacing before it, or one
// frame period where that spacing is a steady file's gap, the pictures in
// it missing.
int64_t LastPictureTicks(const std::vector<int64_t>& starts, double tick_ms);

// The rate of the pictures a file shows, starting at `starts` (display
// order, ascending, two or more) in ticks of ms_num / ms_den milliseconds:
// FFMS2's rate (RateLikeFfms2 of MeanFrameMicroseconds), but over the frame
// periods that SpacingOf counts, so that pictures missing from a steady
// file do not slow it. With an FFMS2 whose rule RateLikeFfms2 does not copy
// (Ffms2RateRuleHolds of the version loaded), the rate in *fps_num /
// *fps_den, FFMS2's own as the caller read it, is kept. Throws as
// RequireCountableFrameSpacing does.
void ShownFrameRate(const std::string& path, const std::vector<int64_t>& starts, int64_t ms_num, int64_t ms_den,
                    unsigned* fps_num, unsigned* fps_den);
// The same with this FFMS2 version (as FFMS_GetVersion() gives it) loaded.
void ShownFrameRate(const std::string& path, const std::vector<int64_t>& starts, int64_t ms_num, int64_t ms_den,
                    unsigned* fps_num, unsigned* fps_den, int ffms2_version);

}  // namespace cli::probe
