// The sizes that FFMS2 allocates by when it reads an index's bytes, held
// against those bytes before it reads them. FFMS2 takes its counts (of
// demuxer options and their lengths, of tracks, of each track's frames) as
// they come and reserves room for them first: a count of 2^48 frames asks
// for petabytes before the bytes run out. Each count is checked here against
// what the rest of the index can hold.
//
// FFMS2's index (as FFMS_WriteIndexToBuffer writes it) is a zlib stream of,
// integers little-endian:
//   62 bytes  its header: its tag and versions, the number of tracks (4
//             bytes at 10), the file's size and digest
//    4 bytes  the number of demuxer options, then each option's key and
//             value, each 4 bytes of length and the text
//   then each track: 40 bytes, its type (1 byte at 0) and the number of its
//             frames (8 bytes at 32), then each frame's 26 bytes, and 12
//             more for a video frame, 4 more for an audio frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli::index {

// Whether FFMS2's index bytes hold every option, track and frame that they
// count, as laid out above. Reads the index once; keeps none of it.
bool IndexSizesHold(const uint8_t* index, size_t size);

}  // namespace cli::index
