// Damaged MP4 files, each the shortest that shows its fault, made by
// rewriting one field of a file libav wrote: the command refuses each with
// a line naming the file and a non-zero exit, or reads it as FFMS2 does,
// with report and render in agreement; it never faults. The description
// read from the sample tables is FFMS2's, or none (the file is indexed).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "containers/container_description.h"
#include "pictures/ffms_clip.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/mp4_boxes.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::Mp4Bytes;

constexpr int kWidth = 64, kHeight = 48;
const std::string kVideoTables = "moov/trak/mdia/minf/stbl/";

// Every entry of a table in the video track (the first): `field` bytes into
// each entry set to what `value` makes of it.
void EachEntry(Mp4Bytes& file, const std::string& box, size_t count_at, size_t entry_size, size_t field,
               const std::function<uint32_t(uint32_t)>& value) {
  for (size_t entry : file.Entries(box, count_at, entry_size))
    file.SetBe32(entry + field, value(file.Be32(entry + field)));
}

// The entry in the middle of a table, past the packets checked at either end.
size_t MiddleEntry(const Mp4Bytes& file, const std::string& box, size_t count_at, size_t entry_size) {
  const std::vector<size_t> entries = file.Entries(box, count_at, entry_size);
  if (entries.empty()) throw std::runtime_error(box + " has no entries");
  return entries[entries.size() / 2];
}

struct Damage {
  const char* name;
  int frames;  // of the camera before it is damaged
  std::function<void(Mp4Bytes&)> apply;
  // What the refusal says after the file's name; empty where the file is read.
  std::string refusal;
  // Whether FFMS2 reads fewer pictures than the sample tables hold.
  bool loses_pictures = false;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::string kNoFrame = "its video track has no frame to show (it holds no sample, or none inside its edit list)";

const std::vector<Damage> kDamages = {
    {"edit_list_after_the_last_sample", 10,
     [](Mp4Bytes& f) {
       // The media time of the edit: twice the track's duration.
       const uint32_t duration = f.Be32(f.Payload("moov/trak/mdia/mdhd") + 16);
       if (f.Be32(f.Payload("moov/trak/edts/elst")) >> 24 != 0) throw std::runtime_error("not a 32-bit edit list");
       EachEntry(f, "moov/trak/edts/elst", 4, 12, 4, [&](uint32_t) { return 2 * duration; });
     },
     kNoFrame},
    {"every_composition_offset_less_100000", 10,
     [](Mp4Bytes& f) {
       EachEntry(f, kVideoTables + "ctts", 4, 8, 4, [](uint32_t offset) { return offset - 100000u; });
     },
     kNoFrame},
    {"media_time_scale_0", 10, [](Mp4Bytes& f) { f.SetBe32(f.Payload("moov/trak/mdia/mdhd") + 12, 0); }, kNoFrame},
    {"media_time_scale_all_ones", 10, [](Mp4Bytes& f) { f.SetBe32(f.Payload("moov/trak/mdia/mdhd") + 12, 0xFFFFFFFF); },
     kNoFrame},
    {"huge_sample_durations", 10,
     [](Mp4Bytes& f) { EachEntry(f, kVideoTables + "stts", 4, 8, 4, [](uint32_t) { return 0x7FFFFFFFu; }); }, ""},
    {"sample_durations_all_ones", 10,
     [](Mp4Bytes& f) { EachEntry(f, kVideoTables + "stts", 4, 8, 4, [](uint32_t) { return 0xFFFFFFFFu; }); }, ""},
    {"chunk_offset_past_the_end", 80,
     [](Mp4Bytes& f) {
       f.SetBe32(MiddleEntry(f, kVideoTables + "stco", 4, 4), static_cast<uint32_t>(f.size()) + 4096);
     },
     "", true},
    {"sample_of_size_0", 80, [](Mp4Bytes& f) { f.SetBe32(MiddleEntry(f, kVideoTables + "stsz", 8, 4), 0); }, "", true},
};

// A camera of H.264 with B-frames and AAC sound, whose sound makes the
// muxer interleave a chunk per picture or so.
testing_support::EncodedCamera Camera(int frames) {
  testing_support::EncodedCamera camera = testing_support::ConstantRate(frames, 25, 1);
  camera.width = kWidth;
  camera.height = kHeight;
  camera.audio_codec = "aac";
  return camera;
}

cli::pictures::SourceOptions PicturesOnly() {
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  options.read_audio = false;
  return options;
}

// An output's frame count and rate ("num:den").
struct Length {
  int frames = -1;
  std::string rate;
};
// The digits after the last (or the first) `key` in `text`, "" where none follow.
std::string NumberAfter(const std::string& text, const std::string& key, bool last = false) {
  const size_t at = last ? text.rfind(key) : text.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return text.substr(from, text.find_first_not_of("0123456789", from) - from);
}

Length OfReport(const std::string& json) {
  Length length;
  const std::string num = NumberAfter(json, "\"fps\": [");
  length.rate = num + ":" + NumberAfter(json, "\"fps\": [" + num + ", ");
  const std::string last_frame = NumberAfter(json, "\"last_frame\": ", true);
  if (!last_frame.empty()) length.frames = std::stoi(last_frame) + 1;
  return length;
}
Length OfYuv4mpeg(const std::string& path) {
  Length length;
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  const std::string num = NumberAfter(header, " F");
  length.rate = num + ":" + NumberAfter(header, " F" + num + ":");
  length.frames = static_cast<int>(testing_support::Yuv4mpegFrames(path, kWidth, kHeight).size());
  return length;
}

class DamagedMp4 : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    const std::string good = media_.Path("good.mp4");
    testing_support::WriteEncodedCamera(good, Camera(GetParam().frames));
    Mp4Bytes file(good);
    GetParam().apply(file);
    file.Save(path_);
  }

  testing_support::MediaFolder media_;
  const std::string path_ = media_.Path("damaged.mp4");
};

TEST_P(DamagedMp4, IsDescribedAsFfms2ReadsItOrLeftToIt) {
  const Damage& d = GetParam();
  std::optional<cli::containers::ContainerDescription> described;
  ASSERT_NO_THROW(described = cli::containers::DescribeContainer(path_, PicturesOnly()));
  if (!d.refusal.empty()) {
    EXPECT_FALSE(described.has_value());
    try {
      cli::pictures::FfmsClip indexed(path_, PicturesOnly());
      FAIL() << "read, with " << indexed.GetVideoInfo().num_frames << " frames";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), path_ + ": " + d.refusal);
    }
    return;
  }
  cli::pictures::FfmsClip indexed(path_, PicturesOnly());
  const VideoInfo& want = indexed.GetVideoInfo();
  if (d.loses_pictures) {
    EXPECT_LT(want.num_frames, d.frames) << "the fixture shows no fault";
  }
  if (!described) return;  // left to FFMS2
  EXPECT_EQ(described->vi.num_frames, want.num_frames);
  EXPECT_EQ(described->vi.fps_numerator, want.fps_numerator);
  EXPECT_EQ(described->vi.fps_denominator, want.fps_denominator);
  EXPECT_EQ(described->times.starts, indexed.frame_times().starts);
  EXPECT_EQ(described->first_picture_ticks, indexed.first_picture_ticks());
}

TEST_P(DamagedMp4, IsRefusedWithALineOrReportedAndRenderedAlike) {
  const Damage& d = GetParam();
  const std::string out = media_.Path("out.y4m");
  const testing_support::ReportAndRender run = testing_support::RunReportAndRender({path_, path_, "-q"}, out);
  for (const testing_support::CommandResult* r : {&run.report, &run.render}) {
    ASSERT_GE(r->exit_code, 0) << r->err;
    ASSERT_LT(r->exit_code, 128) << "ended by signal " << r->exit_code - 128 << "\n" << r->err;
  }
  if (!d.refusal.empty()) {
    for (const testing_support::CommandResult* r : {&run.report, &run.render}) {
      EXPECT_EQ(r->exit_code, 1);
      EXPECT_EQ(r->err, "varnello: " + path_ + ": " + d.refusal + "\n");
    }
    return;
  }
  // Read: both succeed, or both refuse it with the same line.
  EXPECT_EQ(run.report.exit_code, run.render.exit_code) << run.report.err << run.render.err;
  if (run.report.exit_code != 0) {
    EXPECT_EQ(testing_support::CommandMessages(run.report.err), testing_support::CommandMessages(run.render.err));
    EXPECT_NE(testing_support::CommandMessages(run.report.err), "");
    return;
  }
  const Length reported = OfReport(run.report.out), rendered = OfYuv4mpeg(out);
  EXPECT_GT(rendered.frames, 0);
  EXPECT_NE(rendered.rate, ":");
  EXPECT_EQ(reported.frames, rendered.frames) << run.report.out;
  EXPECT_EQ(reported.rate, rendered.rate) << run.report.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedMp4, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
