/*
 * Computes the average spacing of pictures and rejects values from which no frame rate can be
 * formed.
 */
#include "cli/frame_spacing.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace cli {

// N pictures have N - 1 gaps. Ticks 0 to 9000 at 1/90 ms over 3 frames span 100 ms, so the mean is
// 50000 microseconds. The steps stay separate because regrouping them could change the rounding.
double MeanFrameMicroseconds(int64_t first, int64_t last, int64_t ms_num, int64_t ms_den, int64_t frames) {
  double mean = static_cast<double>(last) - static_cast<double>(first);
  mean = mean * static_cast<double>(ms_num);
  mean = mean / static_cast<double>(ms_den);
  mean = mean * 1000.0;
  return mean / static_cast<double>(frames - 1);
}

void RequireCountableFrameSpacing(const std::string& path, double mean_microseconds) {
  char line[160];
  // Written as a negated comparison because NaN fails every ordering test and would otherwise slip
  // through both checks.
  if (!(mean_microseconds >= 1.0))  // NaN too
    std::snprintf(line, sizeof line,
                  ": its pictures are %.3g microseconds apart on average, less than one: no frame rate can be "
                  "read from its times",
                  mean_microseconds);
  else if (mean_microseconds >= static_cast<double>(INT_MAX) + 1.0)
    std::snprintf(line, sizeof line,
                  ": its pictures are %.0f seconds apart on average, more than %d: no frame rate can be read "
                  "from its times",
                  std::floor(mean_microseconds / 1e6), INT_MAX / 1000000);
  else
    return;
  throw std::runtime_error(path + line);
}

}  // namespace cli
