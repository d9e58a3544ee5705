// Where a file's pictures start on the clock its sound is timed by. FFMS2
// times the pictures of MPEG program and transport streams by their
// decoding timestamps, which run ahead of the presentation timestamps by
// the B-frames' reordering delay (a frame or two), while the sound's
// decoding and presentation times are the same. The sound of those files
// is therefore placed from the first picture's presentation time, as it is
// in every other container, where FFMS2 reads presentation times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/timeline.h"

namespace cli {

// The presentation time of the first picture shown of video stream
// `stream`, in ticks of `tick` seconds, rounded to the nearest; nullopt
// for a file whose container FFMS2 times by presentation timestamps, or
// whose packets give none.
std::optional<int64_t> FirstShownPictureTicks(const std::string& path, int stream, Fraction tick);

// Samples at `rate` of a time in ticks of num / den seconds, cut towards
// zero as FFMS2 cuts its sound's delay.
int64_t SamplesTruncated(int64_t ticks, int64_t num, int64_t den, int rate);

}  // namespace cli
