// An index cache entry's bytes, as anything may have left them in the cache
// folder: the entry is opened (magic, lengths, digest) or refused; one that
// opens and whose sizes its bytes hold is read by FFMS2 and checked as the
// command checks it. The same
// bytes are also taken as the tracks that an index may show: whatever the
// checks let through is turned into the timeline's frame times and every
// computation the command makes of them, which must hold (or refuse with
// std::range_error) for any of them.
#include <ffms.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/byte_reader.h"
#include "index/index_checks.h"
#include "index/index_entry.h"
#include "index/index_sizes.h"
#include "probe/frame_times.h"
#include "timeline/timeline.h"

namespace {

void ReadEntry(const uint8_t* data, size_t size) {
  const auto entry = cli::index::OpenIndexEntry(data, size);
  if (!entry || !cli::index::IndexSizesHold(entry->payload, entry->payload_size)) return;
  char text[256];
  FFMS_ErrorInfo error{};
  error.Buffer = text;
  error.BufferSize = sizeof text;
  FFMS_Index* index = FFMS_ReadIndexFromBuffer(entry->payload, entry->payload_size, &error);
  if (!index) return;
  const std::vector<cli::index::IndexedTrack> tracks = cli::index::TracksOf(index);
  cli::index::FileTracks file;
  for (const cli::index::IndexedTrack& track : tracks) file.types.push_back(track.type);
  file.size = INT64_MAX;
  cli::index::IndexProblem(tracks, file);
  FFMS_DestroyIndex(index);
}

// Tracks as FFMS2's interface could show them, from the bytes.
std::vector<cli::index::IndexedTrack> TracksFrom(fuzzing::ByteReader& bytes) {
  std::vector<cli::index::IndexedTrack> tracks(static_cast<size_t>(bytes.TakeInRange(1, 3)));
  for (cli::index::IndexedTrack& track : tracks) {
    track.type = bytes.TakeInRange(FFMS_TYPE_UNKNOWN, FFMS_TYPE_ATTACHMENT);
    track.num = bytes.Take<int64_t>();
    track.den = bytes.Take<int64_t>();
    track.frames = bytes.TakeInRange(-1, 64);
    if (track.type != FFMS_TYPE_VIDEO) continue;
    const bool steps = bytes.TakeBool();  // small steps from a start, or any values
    int64_t pts = bytes.Take<int64_t>();
    for (int64_t n = 0; n < track.frames && bytes.rest_size() > 0; ++n) {
      if (steps) {
        if (__builtin_add_overflow(pts, bytes.Take<uint16_t>(), &pts)) pts = INT64_MAX;
      } else
        pts = bytes.Take<int64_t>();
      track.pts.push_back(pts);
      track.keyframes += bytes.TakeBool();
    }
  }
  return tracks;
}

// What the command computes from a video track's times: the rhythm and rate,
// the length in frames at a rate, and which picture each frame shows.
void UseTimes(const cli::index::IndexedTrack& track, fuzzing::ByteReader& bytes) {
  const cli::probe::Fraction nominal{bytes.TakeInRange(1, 1000000), bytes.TakeInRange(1, 1000000)};
  try {
    // FFMS2's time base gives milliseconds: seconds per tick are num / (den * 1000).
    const cli::probe::FrameTimes times = cli::probe::FrameTimesOf(track.pts, {track.num, track.den * 1000}, nominal);
    const cli::probe::FrameRhythm rhythm = cli::probe::RhythmOf(times, nominal);
    const cli::probe::Fraction duration = cli::probe::Duration(times);
    // Rates as --fps takes them or as the file's rhythm gives them, where a
    // clip's 32-bit rate holds it; offsets to the microsecond as the options
    // give them; frames as a clip counts them.
    cli::probe::Fraction fps{bytes.TakeInRange(1, 1000000), bytes.TakeInRange(1, 1000000)};
    if (bytes.TakeBool() && rhythm.rate.num <= UINT32_MAX && rhythm.rate.den <= UINT32_MAX) fps = rhythm.rate;
    const cli::probe::Fraction offset{bytes.TakeInRange(-86400, 86400) * int64_t{1000000}, 1000000};
    const int frames = cli::timeline::FramesCovering(duration, fps);
    for (int64_t n : {int64_t{0}, int64_t{1}, static_cast<int64_t>(std::max(frames, 0)),
                      static_cast<int64_t>(bytes.Take<uint32_t>() & INT32_MAX)}) {
      cli::timeline::FrameOnScreen(times, fps, n, offset);
      cli::timeline::Covers(times, fps, n, offset);
    }
  } catch (const std::range_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = (FFMS_Init(0, 0), FFMS_SetLogLevel(FFMS_LOG_QUIET), true);
  (void)initialized;
  ReadEntry(data, size);

  fuzzing::ByteReader bytes(data, size);
  const std::vector<cli::index::IndexedTrack> tracks = TracksFrom(bytes);
  cli::index::FileTracks file;
  for (const cli::index::IndexedTrack& track : tracks) file.types.push_back(track.type);
  file.size = bytes.TakeInRange(0, 1 << 30);
  file.audio_track = bytes.TakeInRange(-1, 3);
  if (!cli::index::IndexProblem(tracks, file).empty()) return 0;
  for (const cli::index::IndexedTrack& track : tracks)
    if (track.type == FFMS_TYPE_VIDEO && track.frames > 0) UseTimes(track, bytes);
  return 0;
}
