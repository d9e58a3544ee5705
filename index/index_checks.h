// What the command relies on in an FFMS2 index, checked before the index
// is handed to FFMS2's sources: one track for each of the file's, of the
// same types; time bases FFMS2 can make; each video track's frames in
// display order with timestamps that do not go back and lie within what
// the timeline's arithmetic holds, and a keyframe to seek to; the sound
// track asked for indexed. A cached index that fails any of this is made
// anew from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ffms.h>

namespace cli::index {

// One track of an index as FFMS2's interface shows it.
struct IndexedTrack {
  int type = FFMS_TYPE_UNKNOWN;
  int64_t num = 0, den = 0;   // FFMS2's time base: milliseconds per tick are num / den
  int64_t frames = 0;         // as FFMS2 counts them
  std::vector<int64_t> pts;   // video: each frame's timestamp, in display order
  int64_t keyframes = 0;      // video: how many frames are keyframes
};

// The file's tracks as FFMS2 finds them on opening it.
struct FileTracks {
  std::vector<int> types;    // FFMS_TYPE_* of each track
  int64_t size = 0;          // bytes
  int audio_track = -1;      // the track whose sound was indexed; -1: none
};

std::vector<IndexedTrack> TracksOf(FFMS_Index* index);
FileTracks TracksOf(FFMS_Indexer* indexer, int64_t size, int audio_track);

// Why the index cannot be relied on for the file, or "" where it can.
std::string IndexProblem(const std::vector<IndexedTrack>& index, const FileTracks& file);

}  // namespace cli::index
