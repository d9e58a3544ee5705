// An MP4 movie box's payload as arbitrary bytes: its tracks are read or
// refused, and each track's times are computed for an index of the length
// it gives (up to a bound) or refused, without reading past the bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "containers/mp4_sample_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto tracks = cli::containers::ParseMovieBox(data, size);
  if (!tracks) return 0;
  for (cli::containers::Mp4Track track : *tracks) {
    // Decoding times 0, 1000, 2000 ... spread so that the offsets reorder them.
    track.sample_count = std::clamp<int64_t>(track.sample_count, 0, 4096);
    std::vector<int64_t> dts(static_cast<size_t>(track.sample_count));
    for (size_t i = 0; i < dts.size(); ++i) dts[i] = static_cast<int64_t>(i) * 1000;
    cli::containers::PresentationTimes(track, dts);
  }
  return 0;
}
