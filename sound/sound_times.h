// Times in a file's sound: a time in its stream's ticks, and a stretch of
// the file's own time in seconds.
#pragma once

#include <cstdint>

namespace cli::sound {

// A time in a stream's ticks of num / den seconds.
struct StreamTime {
  int64_t ticks = 0;
  int64_t num = 1, den = 1;
};

// A stretch of a file's own time, in seconds.
struct TimeStretch {
  double start = 0;
  double end = 0;
};

}  // namespace cli::sound
