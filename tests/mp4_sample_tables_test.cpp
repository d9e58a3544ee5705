// The pictures' times of MP4 and MOV files from their sample tables: the
// boxes read as libavformat reads them or not at all, the times computed as
// its demuxer gives them, and checked against every packet it reads.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "containers/mp4_sample_tables.h"
#include "libav/libav_handles.h"
#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using Offsets = std::vector<std::pair<int32_t, int32_t>>;

// Assembles movie boxes byte by byte to test ParseMovieBox, then tests PresentationTimes on tables
// written by hand, and last runs both steps on files that were really encoded. The box helpers
// nest: tables go into a track, and tracks side by side make up the movie's contents. For the
// encoded files, decoding times come from the demuxer's index, and the times computed from them
// must equal the pts of the packets the demuxer then reads.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Be64(uint64_t v) { return Be32(static_cast<uint32_t>(v >> 32)) + Be32(static_cast<uint32_t>(v)); }
// The size counts its own eight header bytes, so a payload of 4 bytes gives a size of 12. The type
// has to be four characters long, or the size would be wrong.
std::string Box(const std::string& type, const std::string& payload) {
  return Be32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}
// Puts a version byte and three zero flag bytes before the payload, so the box is 12 bytes longer
// than what is passed in.
std::string FullBox(const std::string& type, int version, const std::string& payload) {
  return Box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + payload);
}
// The first zero says that the samples have no common size, so a table of four bytes a sample must
// follow; its values are mere filler.
std::string Stsz(uint32_t samples) { return FullBox("stsz", 0, Be32(0) + Be32(samples) + std::string(4 * samples, '\1')); }
std::string Ctts(const Offsets& entries) {
  std::string payload = Be32(static_cast<uint32_t>(entries.size()));
  // Negative numbers are written in two's complement: -256 becomes FF FF FF 00.
  for (const auto& [count, offset] : entries) payload += Be32(static_cast<uint32_t>(count)) + Be32(static_cast<uint32_t>(offset));
  return FullBox("ctts", 0, payload);
}
// The edits are given as a finished edts box, which belongs directly in the track, beside mdia and
// not among the sample tables.
std::string Track(const std::string& tables, const std::string& edits = "") {
  return Box("trak", edits + Box("mdia", Box("minf", Box("stbl", tables))));
}
std::string Mvhd() { return FullBox("mvhd", 0, std::string(96, '\0')); }

// Takes the contents of the movie box without its own header. An empty result means that the boxes
// were refused.
std::optional<std::vector<cli::containers::Mp4Track>> Parse(const std::string& movie) {
  return cli::containers::ParseMovieBox(reinterpret_cast<const uint8_t*>(movie.data()), movie.size());
}

TEST(Mp4SampleTables, ReadsEachTracksTables) {
  // Two entries of duration, media time and rate: 40 with 0xFFFFFFFF, which read as signed is -1
  // and marks an empty edit, then 1000 with 1024.
  const std::string elst_v0 = FullBox("elst", 0, Be32(2) + Be32(40) + Be32(0xFFFFFFFF) + Be32(0x10000) + Be32(1000) +
                                                     Be32(1024) + Be32(0x10000));
  // Version 1 widens the duration and the media time to 64 bits; the rate stays at 32.
  const std::string elst_v1 = FullBox("elst", 1, Be32(1) + Be64(1000) + Be64(512) + Be32(0x10000));
  // The compact form of the sample sizes: three reserved bytes, a field width of 8 bits, the count
  // 5, then one byte a sample.
  const std::string stz2 = FullBox("stz2", 0, std::string(3, '\0') + "\x08" + Be32(5) + std::string(5, '\1'));
  // A box running to its parent's end (size 0) and a few bytes of padding after the last.
  const std::string to_end = Be32(0) + "udta" + Box("name", "x");
  const std::string movie = Mvhd() + Track(Stsz(4) + Ctts({{2, 512}, {-1, 7}, {2, -256}}), Box("edts", elst_v0)) +
                            Track(stz2, Box("edts", elst_v1)) + Track(Stsz(0) + to_end) + std::string(3, '\0');
  const auto tracks = Parse(movie);
  ASSERT_TRUE(tracks.has_value());
  ASSERT_EQ(tracks->size(), 3u);
  EXPECT_EQ((*tracks)[0].sample_count, 4);
  // Entries come back as stored, the one with a negative count included; PresentationTimes is what
  // skips it.
  EXPECT_EQ((*tracks)[0].composition_offsets, (Offsets{{2, 512}, {-1, 7}, {2, -256}}));
  EXPECT_EQ((*tracks)[0].edit_media_times, (std::vector<int64_t>{-1, 1024}));
  EXPECT_EQ((*tracks)[1].sample_count, 5);
  EXPECT_TRUE((*tracks)[1].composition_offsets.empty());
  EXPECT_EQ((*tracks)[1].edit_media_times, (std::vector<int64_t>{512}));
  EXPECT_EQ((*tracks)[2].sample_count, 0);
}

TEST(Mp4SampleTables, LeavesBoxesNotLaidOutPlainly) {
  std::string deep = Stsz(1);
  for (int i = 0; i < 12; ++i) deep = Box("udta", deep);
  // Each movie breaks one rule. In the first, the track states 60 bytes but is cut after 30. A
  // size of 1 announces a 64-bit size, of which the third case holds only half. The composition
  // table claims three entries and holds one, and the edit list has 4 of an entry's 12 bytes.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a box past its parent's end", Mvhd() + Track(Stsz(2)).substr(0, 30)},
      {"a box smaller than its header", Mvhd() + Be32(4) + "free"},
      {"a cut 64-bit size", Be32(1) + "free" + Be32(0)},
      {"a 64-bit size past the end", Be32(1) + "free" + Be64(1000)},
      {"composition offsets past their box", Track(FullBox("ctts", 0, Be32(3) + Be32(1) + Be32(0)))},
      {"an edit list of part of an entry", Track(Stsz(1), Box("edts", FullBox("elst", 0, Be32(1) + Be32(0))))},
      {"a negative edit duration", Track(Stsz(1), Box("edts", FullBox("elst", 1, Be32(1) + Be64(~0ull) + Be64(0) +
                                                                                   Be32(0x10000))))},
      {"sample counts twice in a track", Track(Stsz(1) + Stsz(2))},
      {"offsets twice in a track", Track(Ctts({{1, 1}}) + Ctts({{1, 2}}))},
      {"a table outside any track", Mvhd() + Stsz(1)},
      {"a table in the movie's user data", Box("udta", Ctts({{1, 1}}))},
      {"a track inside a track", Box("trak", Box("mdia", Track(Stsz(1))))},
      {"fragments", Mvhd() + Track(Stsz(1)) + Box("mvex", "")},
      {"nesting deeper than libavformat reads", Box("trak", deep)},
  };
  // One bad box refuses the whole movie: no result is expected, not even the tracks that could be
  // read.
  for (const auto& [name, movie] : cases) EXPECT_FALSE(Parse(movie).has_value()) << name;
}

// A case without a wanted value expects the times to be refused.
struct TimesCase {
  const char* name;
  Offsets offsets;
  std::vector<int64_t> edits;
  std::vector<int64_t> dts;
  std::optional<std::vector<int64_t>> want;
  int64_t samples = -1;  // the track's count; -1: as many as dts
};

TEST(Mp4SampleTables, PresentationTimesAreTheDemuxers) {
  // Ten below the largest 64-bit value, so that adding an offset of 1 << 20 would overflow.
  const int64_t last = std::numeric_limits<int64_t>::max() - 10;
  // A time is the decoding time plus the offset: -10 + 50 gives 40 in the B-frames case, where the
  // edit's 1024 changes nothing. An offset of -30 ahead of the last two entries raises all times
  // by 30, so 0, -20 and 30 become 30, 10 and 60. The same -30 in the last entry shifts nothing
  // and gives 20 - 30 = -10. One edit is accepted, also after an empty one; two real edits or an
  // empty one alone are not.
  const std::vector<TimesCase> cases = {
      {"no offsets: shown when decoded", {}, {}, {0, 10, 20}, std::vector<int64_t>{0, 10, 20}},
      {"B-frames", {{1, 20}, {1, 50}, {2, 0}}, {1024}, {-20, -10, 0, 10}, std::vector<int64_t>{0, 40, 0, 10}},
      {"negative offsets shift every sample", {{1, 0}, {1, -30}, {1, 10}, {1, 0}, {1, 0}}, {}, {0, 10, 20, 30, 40},
       std::vector<int64_t>{30, 10, 60, 60, 70}},
      {"the last two entries shift nothing", {{1, 0}, {1, 5}, {1, -30}}, {}, {0, 10, 20},
       std::vector<int64_t>{0, 15, -10}},
      {"entries of no samples skipped", {{0, 99}, {-3, 99}, {2, 4}}, {}, {0, 10}, std::vector<int64_t>{4, 14}},
      {"samples past the table at their decoding time", {{2, 4}}, {}, {0, 10, 20}, std::vector<int64_t>{4, 14, 20}},
      {"a table longer than the track", {{5, 4}}, {}, {0, 10}, std::vector<int64_t>{4, 14}},
      {"an empty edit, then one", {{2, 1}}, {-1, 0}, {0, 10}, std::vector<int64_t>{1, 11}},
      {"an offset dropped as invalid", {{1, 1 << 29}, {1, 0}, {1, 0}}, {}, {0, 10, 20}, std::nullopt},
      {"two edits", {}, {0, 100}, {0, 10}, std::nullopt},
      {"only an empty edit", {}, {-1}, {0, 10}, std::nullopt},
      {"an index of another length", {}, {}, {0, 10}, std::nullopt, 3},
      {"times past 64 bits", {{1, 1 << 20}}, {}, {last}, std::nullopt},
  };
  for (const TimesCase& c : cases) {
    cli::containers::Mp4Track track;
    // Only the case with an index of another length sets a count of its own, 3 samples against 2
    // decoding times.
    track.sample_count = c.samples >= 0 ? c.samples : static_cast<int64_t>(c.dts.size());
    track.composition_offsets = c.offsets;
    track.edit_media_times = c.edits;
    EXPECT_EQ(cli::containers::PresentationTimes(track, c.dts), c.want) << c.name;
  }
}

using testing_support::EncodedCamera;

// The sound gives the file a second track, so the tables must be matched to the right stream.
EncodedCamera Mp4Camera(std::vector<std::pair<std::string, std::string>> muxer_options = {}) {
  EncodedCamera camera = testing_support::ConstantRate(75, 25, 1);
  camera.keyframe_interval = 12;
  camera.audio_codec = "aac";
  camera.muxer_options = std::move(muxer_options);
  return camera;
}

struct FileCase {
  const char* name;
  EncodedCamera camera;
  std::string extension = ".mp4";
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class TablesOf : public ::testing::TestWithParam<FileCase> {};

TEST_P(TablesOf, GiveEveryPacketsTime) {
  testing_support::MediaFolder media;
  const std::string path = media.Path("camera" + GetParam().extension);
  testing_support::WriteEncodedCamera(path, GetParam().camera);
  testing_support::OpenedStream opened = testing_support::OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  AVStream* stream = opened.format->streams[opened.index];
  std::vector<int64_t> dts;
  // The index lists the samples in decoding order with their decoding times, which is what
  // PresentationTimes expects beside the track's tables.
  for (int i = 0; i < avformat_index_get_entries_count(stream); ++i) dts.push_back(avformat_index_get_entry(stream, i)->timestamp);

  const std::optional<std::vector<cli::containers::Mp4Track>> tracks = cli::containers::ReadMp4Tracks(path);
  ASSERT_TRUE(tracks.has_value());
  // The stream's index is used below to pick its track, so there must be one track for each
  // stream.
  ASSERT_EQ(tracks->size(), opened.format->nb_streams);
  const std::optional<std::vector<int64_t>> times =
      cli::containers::PresentationTimes((*tracks)[static_cast<size_t>(opened.index)], dts);
  ASSERT_TRUE(times.has_value());

  std::vector<int64_t> packets;
  cli::libav::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(opened.format.get(), packet.get()) >= 0) {
    // Packets of one stream arrive in decoding order, the order of the computed times, so the two
    // lists can be compared place by place.
    if (packet->stream_index == opened.index) packets.push_back(packet->pts);
    av_packet_unref(packet.get());
  }
  EXPECT_EQ(*times, packets);
}

// The muxer options decide whether an edit list is written and whether offsets may be negative.
// Cases that change other fields do so in a lambda called on the spot: one starts the sound at
// -0.3 in a MOV file, the other turns B-frames off.
INSTANTIATE_TEST_SUITE_P(
    Files, TablesOf,
    ::testing::Values(FileCase{"b_frames_and_an_edit_list", Mp4Camera()},
                      FileCase{"b_frames_without_an_edit_list", Mp4Camera({{"use_editlist", "0"}})},
                      FileCase{"negative_offsets", Mp4Camera({{"movflags", "negative_cts_offsets"}})},
                      FileCase{"mov_sound_first", [] {
                                 EncodedCamera camera = Mp4Camera();
                                 camera.audio_start = -0.3;
                                 return camera;
                               }(), ".mov"},
                      FileCase{"no_b_frames", [] {
                                 EncodedCamera camera = Mp4Camera();
                                 camera.encoder_options = {{"bf", "0"}};
                                 return camera;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
