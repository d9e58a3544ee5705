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

#include "probe/frame_times.h"

struct AVFormatContext;

namespace cli::probe {

// The first picture of a video stream: its earliest presentation time and
// its first decoding time, in the stream's time base.
struct FirstPictureStamps {
  int64_t shown = 0, decoded = 0;
};

// Reads the packets of `format`, whose streams were read, until the first
// picture of video stream `stream` is known; every other stream is
// discarded. nullopt where the packets give no times.
std::optional<FirstPictureStamps> ReadFirstPictureStamps(AVFormatContext* format, int stream);

// When the first picture of video stream `stream` is shown and when the
// first one is decoded, in ticks of `tick` seconds, rounded to the nearest;
// nullopt for a file of a container other than those, or whose packets
// give no times.
struct FirstPictureTimes {
  int64_t shown = 0;    // the earliest presentation time
  int64_t decoded = 0;  // the first decoding time
};
std::optional<FirstPictureTimes> FirstPictureTimesOf(const std::string& path, int stream, Fraction tick);

// Where FFMS2's first picture time is that decoding time (within a tick)
// and the picture is shown later, FFMS2 timed the pictures by decoding:
// the sound goes by the time shown. Otherwise FFMS2's own time stands, so
// that an FFMS2 that times these files by presentation is taken as it is.
int64_t FirstPictureOnTheSoundsClock(int64_t ffms_first, const std::optional<FirstPictureTimes>& times);

// Samples at `rate` of a time in ticks of num / den seconds, cut towards
// zero as FFMS2 cuts its sound's delay.
int64_t SamplesTruncated(int64_t ticks, int64_t num, int64_t den, int rate);

}  // namespace cli::probe
