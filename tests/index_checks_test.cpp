// The index cache's own checks: an entry opens only as it was sealed, and an
// index's tracks are held against the file's and what the command relies on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "index/index_checks.h"
#include "index/index_entry.h"

namespace {

// `SealIndexEntry` takes these two apart, the identity as text and the payload as a pointer and a
// length. The identity is 23 bytes and the payload 8, so the sealed entry is the header plus 31
// bytes.
const std::string kIdentity = "path /cam.mkv\nsize 100\n";
const std::vector<uint8_t> kPayload = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(IndexEntry, OpensAsItWasSealed) {
  const std::vector<uint8_t> entry = cli::index::SealIndexEntry(kIdentity, kPayload.data(), kPayload.size());
  // The exact size leaves no room for padding or a terminator between or after the parts.
  ASSERT_EQ(entry.size(), cli::index::kIndexEntryHeaderSize + kIdentity.size() + kPayload.size());
  const auto opened = cli::index::OpenIndexEntry(entry.data(), entry.size());
  // An assertion rather than an expectation, because the lines below dereference `opened`.
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->identity, kIdentity);
  // The payload comes back as a pointer and a length, so it is gathered into a vector to be
  // compared whole.
  EXPECT_EQ(std::vector<uint8_t>(opened->payload, opened->payload + opened->payload_size), kPayload);
}

TEST(IndexEntry, AnyByteChangedAddedOrTakenAwayIsRefused) {
  const std::vector<uint8_t> entry = cli::index::SealIndexEntry(kIdentity, kPayload.data(), kPayload.size());
  // The loop runs over the header, the identity and the payload alike, so damage to each part must
  // be noticed.
  for (size_t at = 0; at < entry.size(); ++at) {
    std::vector<uint8_t> flipped = entry;
    // XOR with 1 turns over the lowest bit, so the byte is sure to differ: a payload byte of 8
    // becomes 9.
    flipped[at] ^= 0x01;
    EXPECT_FALSE(cli::index::OpenIndexEntry(flipped.data(), flipped.size())) << "byte " << at;
  }
  // Starts at 0, so an empty entry and ones shorter than the header are refused too.
  for (size_t size = 0; size < entry.size(); ++size)
    EXPECT_FALSE(cli::index::OpenIndexEntry(entry.data(), size)) << size << " bytes";
  std::vector<uint8_t> longer = entry;
  longer.push_back(0);
  EXPECT_FALSE(cli::index::OpenIndexEntry(longer.data(), longer.size()));
}

// A file of a video and a sound track, and an index of both that holds.
cli::index::FileTracks File() { return cli::index::FileTracks{{FFMS_TYPE_VIDEO, FFMS_TYPE_AUDIO}, 100000, 1}; }
// Built anew on each call, so a case can spoil its copy without touching the next one's.
std::vector<cli::index::IndexedTrack> Index() {
  cli::index::IndexedTrack video;
  video.type = FFMS_TYPE_VIDEO;
  // FFMS2 time bases count in milliseconds: a step of 512 is 512 * 1000 / 12800 = 40 ms, or 25
  // frames a second.
  video.num = 1000, video.den = 12800;
  video.frames = 4;
  // One time for each of the 4 frames, rising throughout; the cases below break both rules.
  video.pts = {0, 512, 1024, 1536};
  video.keyframes = 1;
  cli::index::IndexedTrack sound;
  sound.type = FFMS_TYPE_AUDIO;
  sound.num = 1000, sound.den = 48000;
  sound.frames = 10;
  return {video, sound};
}

TEST(IndexChecks, AnIndexThatHoldsPasses) { EXPECT_EQ(cli::index::IndexProblem(Index(), File()), ""); }

TEST(IndexChecks, EachThingTheCommandReliesOnIsChecked) {
  using Tracks = std::vector<cli::index::IndexedTrack>;
  struct Case {
    const char* name;
    // Takes both sides by reference, since a mismatch can be made in the index or in what is known
    // of the file.
    std::function<void(Tracks&, cli::index::FileTracks&)> change;
  };
  // Each case breaks one rule of a pair that otherwise holds. With a file of 100000 bytes, 100001
  // frames are one too many. A last time of 2^40 is in order, but at 1000/12800 ms a unit it lies
  // about 994 days on.
  const Case cases[] = {
      {"a track more than the file's", [](Tracks& t, cli::index::FileTracks&) { t.push_back(t[1]); }},
      {"a track of another type", [](Tracks& t, cli::index::FileTracks&) { t[1].type = FFMS_TYPE_SUBTITLE; }},
      {"more frames than the file has bytes", [](Tracks& t, cli::index::FileTracks&) { t[1].frames = 100001; }},
      {"a negative frame count", [](Tracks& t, cli::index::FileTracks&) { t[1].frames = -1; }},
      {"a time base of 0", [](Tracks& t, cli::index::FileTracks&) { t[0].den = 0; }},
      {"a time base FFMS2 cannot make", [](Tracks& t, cli::index::FileTracks&) { t[0].num = int64_t{1} << 50; }},
      {"frames without their times", [](Tracks& t, cli::index::FileTracks&) { t[0].pts.pop_back(); }},
      {"times that go back", [](Tracks& t, cli::index::FileTracks&) { t[0].pts[2] = 100; }},
      {"a time out of range", [](Tracks& t, cli::index::FileTracks&) { t[0].pts[3] = INT64_MAX; }},
      {"frames over more than the timeline holds",
       [](Tracks& t, cli::index::FileTracks&) { t[0].pts[3] = int64_t{1} << 40; }},
      {"no keyframe", [](Tracks& t, cli::index::FileTracks&) { t[0].keyframes = 0; }},
      {"no frame of the video", [](Tracks& t, cli::index::FileTracks&) { t[0].frames = 0, t[0].pts.clear(); }},
      {"the sound not indexed", [](Tracks& t, cli::index::FileTracks&) { t[1].frames = 0; }},
      {"no sound track where it was asked for", [](Tracks&, cli::index::FileTracks& f) { f.audio_track = 0; }},
  };
  for (const Case& c : cases) {
    Tracks tracks = Index();
    cli::index::FileTracks file = File();
    c.change(tracks, file);
    // The wording is left open: a text that is not empty counts as a refusal, and `c.name` tells
    // which case got none.
    EXPECT_NE(cli::index::IndexProblem(tracks, file), "") << c.name;
  }
}

}  // namespace
