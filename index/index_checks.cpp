/*
 * Copies what FFMS2 reports about an index, and about a file just opened, into plain records, then
 * compares the two. The TracksOf overloads make the FFMS2 calls. IndexProblem and TrackProblem
 * look only at the records, and give the first mismatch as text, or an empty string where there is
 * none.
 */
#include "index/index_checks.h"

#include <algorithm>
#include <climits>

#include "probe/frame_times.h"

namespace cli::index {
namespace {

using Wide = __int128;

// FFMS2's time bases are a stream's, in milliseconds: num is the stream's
// numerator times 1000, den its denominator, both from 32-bit fractions.
constexpr int64_t kMostBaseNum = int64_t{1000} * INT32_MAX;
constexpr int64_t kMostBaseDen = INT32_MAX;
// Timestamps whose differences stay within 64 bits.
constexpr int64_t kMostTimestamp = int64_t{1} << 62;

// The order matters: later checks divide the work on the strength of earlier ones, so the frame
// count comes first and the timestamps are touched only once there is one for each frame.
std::string TrackProblem(const IndexedTrack& track, const FileTracks& file) {
  if (track.frames < 0 || track.frames > file.size) return "a frame count the file cannot hold";
  // An empty track is no fault here, since a sound track that was not asked for has no frames.
  // IndexProblem decides where emptiness matters.
  if (track.frames == 0) return "";
  if (track.num < 1 || track.num > kMostBaseNum || track.den < 1 || track.den > kMostBaseDen)
    return "a time base FFMS2 does not make";
  if (track.type != FFMS_TYPE_VIDEO) return "";
  // TracksOf stops at the first frame without info, which leaves fewer timestamps than frames.
  // Past this line there is at least one, so front() and back() are valid.
  if (static_cast<int64_t>(track.pts.size()) != track.frames) return "frames without their times";
  for (size_t n = 0; n < track.pts.size(); ++n) {
    if (track.pts[n] < -kMostTimestamp || track.pts[n] > kMostTimestamp) return "a timestamp out of range";
    // Equal neighbours pass; only a step back fails.
    if (n > 0 && track.pts[n] < track.pts[n - 1]) return "timestamps that go back";
  }
  // The span in seconds: ticks * num / (den * 1000).
  const Wide span = static_cast<Wide>(track.pts.back() - track.pts.front()) * track.num;
  // With num 1000 and den 90000, 900000 ticks give 900000000 against 90000000 for each second, so
  // 10 seconds. The products can pass 64 bits, hence Wide.
  if (span > static_cast<Wide>(probe::kMostTimelineSeconds) * track.den * 1000) return "frames that span too long";
  if (track.keyframes < 1 || track.keyframes > track.frames) return "no keyframe to seek to";
  return "";
}

}  // namespace

std::vector<IndexedTrack> TracksOf(FFMS_Index* index) {
  std::vector<IndexedTrack> tracks(static_cast<size_t>(std::max(FFMS_GetNumTracks(index), 0)));
  for (size_t t = 0; t < tracks.size(); ++t) {
    FFMS_Track* track = FFMS_GetTrackFromIndex(index, static_cast<int>(t));
    IndexedTrack& seen = tracks[t];
    seen.type = FFMS_GetTrackType(track);
    seen.frames = FFMS_GetNumFrames(track);
    // Without a time base both stay 0, which TrackProblem refuses for a track with frames.
    if (const FFMS_TrackTimeBase* base = FFMS_GetTimeBase(track)) seen.num = base->Num, seen.den = base->Den;
    if (seen.type != FFMS_TYPE_VIDEO) continue;
    for (int n = 0; n < seen.frames; ++n) {
      const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
      if (!info) break;
      seen.pts.push_back(info->PTS);
      seen.keyframes += info->KeyFrame != 0;
    }
  }
  return tracks;
}

// Needs a live indexer, so it comes before the indexing or cancelling that frees it.
FileTracks TracksOf(FFMS_Indexer* indexer, int64_t size, int audio_track) {
  FileTracks file;
  for (int t = 0; t < FFMS_GetNumTracksI(indexer); ++t) file.types.push_back(FFMS_GetTrackTypeI(indexer, t));
  file.size = size;
  file.audio_track = audio_track;
  return file;
}

std::string IndexProblem(const std::vector<IndexedTrack>& index, const FileTracks& file) {
  // Equal counts let the loop use one position for both lists.
  if (index.size() != file.types.size()) return "another number of tracks than the file's";
  bool video_in_file = false, video_indexed = false;
  for (size_t t = 0; t < index.size(); ++t) {
    const IndexedTrack& track = index[t];
    if (track.type != file.types[t]) return "track " + std::to_string(t) + " of another type than the file's";
    if (const std::string problem = TrackProblem(track, file); !problem.empty())
      return "track " + std::to_string(t) + ": " + problem;
    // Every video track is indexed: the first with frames is the one shown.
    if (track.type == FFMS_TYPE_VIDEO) video_in_file = true, video_indexed |= track.frames > 0;
  }
  if (video_in_file && !video_indexed) return "no frame of the video";
  if (file.audio_track >= 0) {
    if (file.audio_track >= static_cast<int>(index.size()) ||
        index[static_cast<size_t>(file.audio_track)].type != FFMS_TYPE_AUDIO)
      return "no sound track " + std::to_string(file.audio_track);
    // TrackProblem let an empty track pass, so the one asked for is tested again here.
    if (index[static_cast<size_t>(file.audio_track)].frames == 0) return "the sound not indexed";
  }
  return "";
}

}  // namespace cli::index
