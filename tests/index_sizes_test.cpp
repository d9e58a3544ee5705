// FFMS2's index bytes are walked before FFMS2 reads them: each count they
// give (demuxer options, tracks, frames) must be held by the bytes after it,
// since FFMS2 reserves room for what it counts before it reads it.
#include "index/index_sizes.h"

#include <ffms.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "index/ffms_handles.h"
#include "tests/support/test_media.h"

namespace {

using Bytes = std::vector<uint8_t>;

// FFMS2's index of a camera with its sound: a video track, then an audio one.
Bytes IndexOfCamera() {
  testing_support::MediaFolder media;
  testing_support::WriteCamera(media.Path("cam.mkv"), 1, 25);
  // FFMS2 has to be initialised before its other functions are called.
  FFMS_Init(0, 0);
  char text[256];
  // FFMS2 writes its message into `text` through this struct, so the buffer has to last as long as
  // `error` is in use.
  FFMS_ErrorInfo error{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof text, text};
  FFMS_Indexer* indexer = FFMS_CreateIndexer(media.Path("cam.mkv").c_str(), &error);
  if (!indexer) return {};
  // FFMS2 indexes no audio unless told to; without this the second track would have no frames to
  // count.
  FFMS_TrackTypeIndexSettings(indexer, FFMS_TYPE_AUDIO, 1, 0);
  // FFMS_DoIndexing2 frees the indexer whether it succeeds or not, so there is no call to free it
  // here.
  const cli::index::IndexPtr index(FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error));
  uint8_t* buffer = nullptr;
  size_t size = 0;
  if (!index || FFMS_WriteIndexToBuffer(&buffer, &size, index.get(), &error) != 0) return {};
  // Copied out first, because the buffer belongs to FFMS2 and is freed on the next line.
  Bytes bytes(buffer, buffer + size);
  FFMS_FreeIndexBuffer(&buffer);
  return bytes;
}

Bytes Inflated(const Bytes& bytes) {
  Bytes out(64 << 20);
  // zlib reads `size` as the room there is and sets it to the bytes written. Data that inflates to
  // more than 64 MiB fails and gives an empty result.
  uLongf size = out.size();
  if (uncompress(out.data(), &size, bytes.data(), bytes.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

Bytes Deflated(const Bytes& bytes) {
  // `compressBound` gives the worst case, so the output always has room; the resize then drops
  // what was not used.
  Bytes out(compressBound(bytes.size()));
  uLongf size = out.size();
  compress(out.data(), &size, bytes.data(), bytes.size());
  out.resize(size);
  return out;
}

void PutLittle(Bytes& bytes, size_t at, uint64_t value, int size) {
  // Lowest byte first: 3 written over 4 bytes is 03 00 00 00.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Little(const Bytes& bytes, size_t at, int size) {
  uint64_t value = 0;
  // The cast comes before the shift, since a byte would otherwise be promoted to int, too narrow
  // for the shifts of 32 and more that an 8-byte count needs.
  for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  return value;
}

// Offsets by the layout of index/index_sizes.h.
constexpr size_t kTracksAt = 10, kOptionsAt = 62, kFirstTrackAt = 66, kFramesAt = 32;

// Where the last track's frame count is: after the first track's frames.
size_t SecondTrackFramesAt(const Bytes& raw) {
  const uint64_t frames = Little(raw, kFirstTrackAt + kFramesAt, 8);
  // A track is 40 bytes, the last 8 its frame count, then 38 bytes a frame. With 25 video frames
  // the second count is at 66 + 40 + 950 + 32 = 1088. Holds only while there are no demuxer
  // options, which would move the tracks.
  return kFirstTrackAt + 40 + frames * 38 + kFramesAt;
}

// One demuxer option, "key" of `value_size` bytes given as `value`.
Bytes WithOption(Bytes raw, uint32_t value_size, const std::string& value) {
  PutLittle(raw, kOptionsAt, 1, 4);
  Bytes option = {1, 0, 0, 0, 'k', 0, 0, 0, 0};
  // The size stated is set apart from the bytes appended, so an option can claim 0x7fffffff bytes
  // and bring none.
  PutLittle(option, 5, value_size, 4);
  option.insert(option.end(), value.begin(), value.end());
  // Goes between the option count and the first track, pushing the tracks back by 9 bytes plus the
  // value.
  raw.insert(raw.begin() + kFirstTrackAt, option.begin(), option.end());
  return raw;
}

TEST(IndexSizes, EachCountMustBeHeldByTheBytesAfterIt) {
  const Bytes index = IndexOfCamera();
  const Bytes raw = Inflated(index);
  // Keeps the reads below inside the buffer, and stops here if indexing or inflating gave nothing.
  ASSERT_GT(raw.size(), kFirstTrackAt + 40);
  // These four checks pin the offsets to what FFMS2 really wrote; if its layout moved, the edits
  // below would change the wrong bytes and prove nothing.
  ASSERT_EQ(Little(raw, kTracksAt, 4), 2u);
  ASSERT_EQ(Little(raw, kOptionsAt, 4), 0u);
  ASSERT_EQ(raw[kFirstTrackAt], FFMS_TYPE_VIDEO);
  ASSERT_EQ(Little(raw, kFirstTrackAt + kFramesAt, 8), 25u);
  EXPECT_TRUE(cli::index::IndexSizesHold(index.data(), index.size())) << "as FFMS2 wrote it";

  struct Case {
    const char* name;
    // Takes its bytes by value, so each change works on a copy and `raw` stays whole for the next
    // case.
    std::function<Bytes(Bytes)> change;
    bool holds;
  };
  // "written again" shows that deflating anew is not itself a reason for refusal. The count of
  // 2^64-1 tries the arithmetic: in 64 bits, 106 + (2^64-1) * 38 wraps round to 68, which lies
  // inside the index.
  const Case cases[] = {
      {"written again", [](Bytes r) { return r; }, true},
      {"with a demuxer option", [](Bytes r) { return WithOption(r, 1, "v"); }, true},
      {"an option longer than the index", [](Bytes r) { return WithOption(r, 0x7fffffff, ""); }, false},
      {"2^31 options", [](Bytes r) { return PutLittle(r, kOptionsAt, 0x80000000u, 4), r; }, false},
      {"a track more", [](Bytes r) { return PutLittle(r, kTracksAt, 3, 4), r; }, false},
      {"2^31 tracks", [](Bytes r) { return PutLittle(r, kTracksAt, 0x7fffffff, 4), r; }, false},
      {"2^48 video frames", [](Bytes r) { return PutLittle(r, kFirstTrackAt + kFramesAt, 1ull << 48, 8), r; }, false},
      {"2^64-1 video frames", [](Bytes r) { return PutLittle(r, kFirstTrackAt + kFramesAt, ~0ull, 8), r; }, false},
      {"an audio frame more",
       [](Bytes r) {
         const size_t at = SecondTrackFramesAt(r);
         // One more than there are is the smallest false count, and in the last track no later
         // track's bytes can make up for it.
         return PutLittle(r, at, Little(r, at, 8) + 1, 8), r;
       },
       false},
      {"short of its last byte", [](Bytes r) { return r.pop_back(), r; }, false},
  };
  for (const Case& c : cases) {
    const Bytes changed = Deflated(c.change(raw));
    EXPECT_EQ(cli::index::IndexSizesHold(changed.data(), changed.size()), c.holds) << c.name;
  }
  // Here the compressed bytes are cut, so inflating fails before there are counts to walk.
  const Bytes cut(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(index.size() / 2));
  EXPECT_FALSE(cli::index::IndexSizesHold(cut.data(), cut.size())) << "its zlib stream cut in half";
  const Bytes not_zlib(raw.begin(), raw.begin() + 200);
  EXPECT_FALSE(cli::index::IndexSizesHold(not_zlib.data(), not_zlib.size())) << "not deflated";
}

}  // namespace
