// The parts of an MP4 or MOV file's sample tables that a picture's
// presentation time depends on beyond what libavformat's index holds: each
// track's composition offsets ('ctts'), edit list ('elst') and number of
// samples. With them, and the decoding times the index gives, a picture's
// time is known without reading its packet. The rules are libavformat
// 59.27's (FFmpeg 5.1): the description uses them only with that version
// loaded (ContainerDescriptionHolds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli::containers {

struct Mp4Track {
  int64_t sample_count = 0;  // from 'stsz' or 'stz2'
  // The 'ctts' box's entries as stored, (sample count, offset); none without
  // the box or when it has no entries.
  std::vector<std::pair<int32_t, int32_t>> composition_offsets;
  // Each edit's media time, -1 for an empty edit.
  std::vector<int64_t> edit_media_times;
};

// The tracks of a movie box's payload, in the order libavformat makes them
// streams; nothing where the boxes are not laid out plainly (a box past its
// parent's end, a table shorter than its count, a box of interest twice in
// a track or outside any, a track inside anything but the movie, nesting
// deeper than libavformat reads).
std::optional<std::vector<Mp4Track>> ParseMovieBox(const uint8_t* data, size_t size);

// The tracks of a file with one movie box and no fragments, or nothing.
std::optional<std::vector<Mp4Track>> ReadMp4Tracks(const std::string& path);

// The presentation times libavformat's demuxer gives the track's samples,
// whose decoding times after its edit list are `dts`: dts plus the
// composition offset, all offsets shifted so that none is negative, as it
// reads them. Nothing where it would not map samples to index entries one
// to one (more than one edit, an index of another length) or would drop
// the offsets as invalid.
std::optional<std::vector<int64_t>> PresentationTimes(const Mp4Track& track, const std::vector<int64_t>& dts);

}  // namespace cli::containers
