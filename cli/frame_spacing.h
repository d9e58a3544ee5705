// How far apart a file's pictures are on average, as FFMS2 counts it: its
// rate is a million over that mean in whole microseconds.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// The mean microseconds between `frames` pictures whose first and last
// start at these ticks of ms_num / ms_den milliseconds, computed in double
// precision in FFMS2's order (the span exactly, for times below 2^53).
double MeanFrameMicroseconds(int64_t first, int64_t last, int64_t ms_num, int64_t ms_den, int64_t frames);

// Throws std::runtime_error naming the file unless that mean makes a rate:
// at least 1 microsecond (a rate's denominator of 0 otherwise) and at most
// INT_MAX microseconds (about 36 minutes). Two frames or more.
void RequireCountableFrameSpacing(const std::string& path, double mean_microseconds);

}  // namespace cli
