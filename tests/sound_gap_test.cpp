// A camera whose sound has a gap in its timestamps (no packets for 2.5 s,
// as a recorder that dropped them leaves, or as a transport stream's
// demuxer leaves where the sound's TS packets are garbled): the gap is
// silence, every switch after it falls where it falls without the gap, the
// rendered sound stays in step with its pictures, and one warning gives the
// gap's times.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libav/libav_handles.h"
#include "libav/read_failure.h"
#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 500;  // 20 s at 25 fps

// clip2 for the damaged clip1s: small, without sound (the control is clip1's).
std::string WriteSilentCamera2(const MediaFolder& media) {
  testing_support::EncodedCamera other = testing_support::ConstantRate(kFrames, 25, 1);
  other.camera = 2;
  other.width = 64;
  other.height = 48;
  other.audio_codec = "";
  const std::string cam2 = media.Path("cam2.mkv");
  testing_support::WriteEncodedCamera(cam2, other);
  return cam2;
}
constexpr int kRate = 48000;

// Pauses at 2-4.4 s, 9.5-13 s (the gap, 10-12.5 s, lies in it) and 15-17.4 s.
const std::vector<generated::Segment> kSpeech = {{2.0, true}, {2.4, false}, {5.1, true}, {3.5, false},
                                                 {2.0, true}, {2.4, false}, {2.6, true}};

struct GapCase {
  const char* name;
  const char* extension;
  const char* audio_codec;
  // The sound's TS packets garbled over the gap, instead of its packets dropped.
  bool garbled = false;
};
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

// The file's sound packets' gap longer than 0.1 s, from the end of the
// samples before it to the start of the packet after, in seconds after the
// first picture.
std::pair<double, double> PacketGap(const std::string& path) {
  const testing_support::OpenedStream sound = testing_support::OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  AVFormatContext* format = sound.format.get();
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  double first_picture = 1e300, end = -1e300;
  std::pair<double, double> gap{-1, -1};
  while (av_read_frame(format, packet) >= 0) {
    const double start = static_cast<double>(packet->pts) * av_q2d(format->streams[packet->stream_index]->time_base);
    if (packet->stream_index == video) first_picture = std::min(first_picture, start);
    if (packet->stream_index == sound.index) {
      if (end > -1e300 && start - end > 0.1) gap = {end, start};
      // The samples it holds: the muxer may have stretched its duration over the gap.
      AVCodecParameters* par = format->streams[sound.index]->codecpar;
      const int samples = av_get_audio_frame_duration2(par, packet->size);
      end = start + (samples > 0 ? static_cast<double>(samples) / par->sample_rate
                                 : static_cast<double>(packet->duration) * av_q2d(format->streams[sound.index]->time_base));
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return {gap.first - first_picture, gap.second - first_picture};
}

std::string Clock(double seconds) {
  const long long ms = std::llround(seconds * 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// The first sample at or after `from` seconds louder than a thirtieth of full scale; -1 if none.
int64_t Onset(const testing_support::DecodedSound& sound, double from) {
  const int64_t threshold = INT32_MAX / 30;
  for (size_t i = static_cast<size_t>(from * kRate); i < sound.samples.size(); ++i)
    if (std::llabs(sound.samples[i]) > threshold) return static_cast<int64_t>(i);
  return -1;
}

std::string SwitchPoints(const std::string& json) {
  const size_t at = json.find("\"switch_points\"");
  return at == std::string::npos ? "" : json.substr(at, json.find(']', at) - at);
}

class SoundGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(SoundGap, IsSilenceWithEverythingAfterItAtItsTime) {
  const GapCase& c = GetParam();
  MediaFolder media;
  testing_support::EncodedCamera camera = testing_support::ConstantRate(kFrames, 25, 1);
  camera.width = 64;
  camera.height = 48;
  camera.audio_codec = c.audio_codec;
  camera.sample_rate = kRate;
  camera.speech = kSpeech;
  const std::string whole = media.Path(std::string("whole.") + c.extension);
  const std::string gapped = media.Path(std::string("gapped.") + c.extension);
  testing_support::WriteEncodedCamera(whole, camera);
  if (c.garbled) {
    std::filesystem::copy_file(whole, gapped);
    testing_support::GarbleTransportStreamSound(gapped, 10, 12.5);
  } else {
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i " + whole +
                               " -c copy -bsf:a \"noise=drop='between(pts*tb,10,12.5)'\" " + gapped;
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  const std::string cam2 = WriteSilentCamera2(media);
  const auto [gap_start, gap_end] = PacketGap(gapped);
  ASSERT_GT(gap_end - gap_start, 2.4) << "the fixture has no gap";
  const std::string warning = "varnello: warning: " + gapped + ": no sound from " + Clock(gap_start) + " to " +
                              Clock(gap_end) + " in its timestamps; it is silent there\n";

  // The switches are those of the whole recording, whose sound is quiet where the gap is.
  const testing_support::ReportAndRender with_gap =
      testing_support::RunReportAndRender({gapped, cam2, "-q"}, media.Path("gapped_out.mkv"), {"--reencode"});
  const testing_support::ReportAndRender without =
      testing_support::RunReportAndRender({whole, cam2, "-q"}, media.Path("whole_out.mkv"), {"--reencode"});
  for (const CommandResult* r : {&with_gap.report, &with_gap.render, &without.report, &without.render})
    ASSERT_EQ(r->exit_code, 0) << r->err;
  EXPECT_EQ(SwitchPoints(with_gap.report.out), SwitchPoints(without.report.out)) << with_gap.report.out;
  EXPECT_NE(SwitchPoints(without.report.out).find(','), std::string::npos) << "switches after the gap";
  for (const CommandResult* r : {&with_gap.report, &with_gap.render})
    EXPECT_EQ(testing_support::CommandMessages(r->err), warning);

  // The rendered sound: silent in the gap, and each talk after it starts
  // where it starts in the render of the whole recording.
  const testing_support::DecodedSound out = testing_support::DecodedSoundOf(media.Path("gapped_out.mkv"));
  const testing_support::DecodedSound reference = testing_support::DecodedSoundOf(media.Path("whole_out.mkv"));
  ASSERT_EQ(out.channels, 1);
  EXPECT_EQ(out.samples.size(), reference.samples.size());
  const size_t gap_from = static_cast<size_t>(std::ceil(gap_start * kRate)), gap_to = static_cast<size_t>(gap_end * kRate);
  ASSERT_LE(gap_to, out.samples.size());
  EXPECT_TRUE(std::all_of(out.samples.begin() + gap_from, out.samples.begin() + gap_to, [](int32_t s) { return s == 0; }));
  for (double talk : {13.0, 17.4}) {
    SCOPED_TRACE(talk);
    const int64_t expected = Onset(reference, talk - 0.3), got = Onset(out, talk - 0.3);
    ASSERT_GE(expected, 0);
    EXPECT_NEAR(static_cast<double>(expected) / kRate, talk, 0.05);
    EXPECT_LT(std::fabs(static_cast<double>(got - expected)) * 1000 / kRate, 1.0)
        << "the sound is " << static_cast<double>(expected - got) * 1000 / kRate << " ms ahead of its pictures";
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, SoundGap,
                         ::testing::Values(GapCase{"mkv_flac", "mkv", "flac"}, GapCase{"mp4_aac", "mp4", "aac"},
                                           GapCase{"ts_ac3_garbled", "ts", "ac3", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Seconds of HH:MM:SS.mmm.
double Seconds(const std::string& clock) {
  int h = 0, m = 0, s = 0, ms = 0;
  std::sscanf(clock.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
  return h * 3600.0 + m * 60.0 + s + ms / 1000.0;
}

// Where a file's sound packets' timestamps skip more than 5 ms: from the end
// of the samples before to the start of the packet after, in seconds after
// the first picture.
std::vector<std::pair<double, double>> PacketSkips(const std::string& path) {
  const testing_support::OpenedStream sound = testing_support::OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  AVFormatContext* format = sound.format.get();
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVCodecParameters* par = format->streams[sound.index]->codecpar;
  AVPacket* packet = av_packet_alloc();
  double first_picture = 1e300, end = -1e300;
  std::vector<std::pair<double, double>> skips;
  while (av_read_frame(format, packet) >= 0) {
    const double start = static_cast<double>(packet->pts) * av_q2d(format->streams[packet->stream_index]->time_base);
    if (packet->stream_index == video) first_picture = std::min(first_picture, start);
    if (packet->stream_index == sound.index) {
      if (end > -1e300 && start - end > 0.005) skips.push_back({end, start});
      end = start + static_cast<double>(av_get_audio_frame_duration2(par, packet->size)) / par->sample_rate;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  for (auto& [from, to] : skips) from -= first_picture, to -= first_picture;
  return skips;
}

// A transport stream whose sound's TS packets are garbled over 2.5 s but
// for those that start a PES packet: some AC-3 frames come through and
// fail to decode, and the demuxer drops the rest. Both are silence, told as
// damaged stretches that take in the packets dropped around them; the
// switches and the sound after them stay where they are in the whole file.
TEST(DamagedTransportStream, DroppedAndUndecodableSoundIsToldAndSilentWithEverythingAfterItAtItsTime) {
  MediaFolder media;
  testing_support::EncodedCamera camera = testing_support::ConstantRate(kFrames, 25, 1);
  camera.width = 64;
  camera.height = 48;
  camera.audio_codec = "ac3";
  camera.sample_rate = kRate;
  camera.speech = kSpeech;
  const std::string whole = media.Path("whole.ts"), damaged = media.Path("damaged.ts");
  testing_support::WriteEncodedCamera(whole, camera);
  std::filesystem::copy_file(whole, damaged);
  testing_support::GarbleTransportStreamSound(damaged, 10, 12.5, true);
  const std::string cam2 = WriteSilentCamera2(media);
  const std::vector<std::pair<double, double>> skips = PacketSkips(damaged);
  ASSERT_GE(skips.size(), 3u) << "the demuxer dropped no packets";

  const testing_support::ReportAndRender with_damage =
      testing_support::RunReportAndRender({damaged, cam2, "-q"}, media.Path("damaged_out.mkv"), {"--reencode"});
  const testing_support::ReportAndRender without =
      testing_support::RunReportAndRender({whole, cam2, "-q"}, media.Path("whole_out.mkv"), {"--reencode"});
  for (const CommandResult* r : {&with_damage.report, &with_damage.render, &without.report, &without.render})
    ASSERT_EQ(r->exit_code, 0) << r->err;
  EXPECT_EQ(SwitchPoints(with_damage.report.out), SwitchPoints(without.report.out)) << with_damage.report.out;
  EXPECT_EQ(testing_support::CommandMessages(without.render.err), "");

  // Damaged stretches only, each once, the same in the report and the render.
  const std::string messages = testing_support::CommandMessages(with_damage.report.err);
  EXPECT_EQ(testing_support::CommandMessages(with_damage.render.err), messages);
  // "varnello: warning: FILE: damaged sound from T to T skipped; it is silent there"
  const std::string before = "varnello: warning: " + damaged + ": damaged sound from ", between = " to ",
                    after = " skipped; it is silent there";
  std::vector<std::pair<double, double>> told;
  std::istringstream lines(messages);
  for (std::string text; std::getline(lines, text);) {
    const size_t to = text.find(between, before.size());
    ASSERT_TRUE(text.rfind(before, 0) == 0 && to != std::string::npos && text.size() > after.size() &&
                text.compare(text.size() - after.size(), after.size(), after) == 0)
        << text;
    const std::string from_time = text.substr(before.size(), to - before.size());
    const std::string to_time = text.substr(to + between.size(), text.size() - after.size() - to - between.size());
    for (const std::string& time : {from_time, to_time})
      ASSERT_TRUE(!time.empty() && time.find_first_not_of("0123456789:.") == std::string::npos) << text;
    told.push_back({Seconds(from_time), Seconds(to_time)});
    EXPECT_GE(told.back().first, 9.9);
    EXPECT_LE(told.back().second, 12.6);
    if (told.size() > 1) {
      EXPECT_GT(told.back().first, told[told.size() - 2].second) << text;
    }
  }
  ASSERT_FALSE(told.empty()) << with_damage.report.err;
  // Every stretch that the packets' timestamps skip is within one told.
  for (const auto& [from, to] : skips) {
    SCOPED_TRACE(Clock(from) + " to " + Clock(to));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&, from = from, to = to](const std::pair<double, double>& t) {
      return t.first <= from + 0.002 && t.second >= to - 0.002;
    })) << messages;
  }

  // The sound after the damage starts where it starts in the whole file.
  const testing_support::DecodedSound out = testing_support::DecodedSoundOf(media.Path("damaged_out.mkv"));
  const testing_support::DecodedSound reference = testing_support::DecodedSoundOf(media.Path("whole_out.mkv"));
  EXPECT_EQ(out.samples.size(), reference.samples.size());
  for (double talk : {13.0, 17.4}) {
    SCOPED_TRACE(talk);
    const int64_t expected = Onset(reference, talk - 0.3), got = Onset(out, talk - 0.3);
    ASSERT_GE(expected, 0);
    EXPECT_LT(std::fabs(static_cast<double>(got - expected)) * 1000 / kRate, 1.0);
  }
}

}  // namespace

namespace {

// A file in memory for libav, whose reads fail with an I/O error from
// `fail_at` on: a disk or network share that gives out part way.
struct MemoryFile {
  std::string bytes;
  size_t at = 0;
  size_t fail_at = std::string::npos;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
  MemoryFile& file = *static_cast<MemoryFile*>(opaque);
  if (file.at >= file.fail_at) return AVERROR(EIO);
  if (file.at >= file.bytes.size()) return AVERROR_EOF;
  const size_t count = std::min({static_cast<size_t>(size), file.bytes.size() - file.at, file.fail_at - file.at});
  std::memcpy(buffer, file.bytes.data() + file.at, count);
  file.at += count;
  return static_cast<int>(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  MemoryFile& file = *static_cast<MemoryFile*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(file.bytes.size());
  const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? static_cast<int64_t>(file.at)
                       : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<int64_t>(file.bytes.size())
                                                              : 0;
  if (base + offset < 0) return AVERROR(EINVAL);
  file.at = static_cast<size_t>(base + offset);
  return base + offset;
}

struct ReadThrough {
  int packets = 0;
  double last_seconds = 0;  // the last packet's time
  int result = 0;           // the read's last result
};

// Reads the file's packets with cli::libav::ReadFrame, or av_read_frame alone, to the first failure.
ReadThrough ReadAll(MemoryFile file, bool read_on) {
  cli::libav::AvioContextPtr io(avio_alloc_context(static_cast<unsigned char*>(av_malloc(4096)), 4096, 0, &file,
                                                   ReadMemory, nullptr, SeekMemory));
  AVFormatContext* opened = avformat_alloc_context();
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  ReadThrough through;
  if (avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0) return through;
  cli::libav::InputContextPtr format(opened);
  avformat_find_stream_info(opened, nullptr);
  AVPacket* packet = av_packet_alloc();
  while ((through.result = read_on ? cli::libav::ReadFrame(opened, packet) : av_read_frame(opened, packet)) >= 0) {
    ++through.packets;
    if (packet->pts != AV_NOPTS_VALUE)
      through.last_seconds = static_cast<double>(packet->pts) * av_q2d(opened->streams[packet->stream_index]->time_base) -
                             static_cast<double>(opened->start_time) / AV_TIME_BASE;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return through;
}

// The command's sound reads end at the file's end; a read that fails before
// it is told, and one that the demuxer asks to be made again after junk
// (a transport stream with no sync byte for a while) reads on past it.
TEST(SoundReads, GoOnPastJunkAndTellAFailureApartFromTheEnd) {
  EXPECT_EQ(cli::libav::PacketReadOf(0), cli::libav::PacketRead::kPacket);
  EXPECT_EQ(cli::libav::PacketReadOf(AVERROR_EOF), cli::libav::PacketRead::kEnd);
  for (const int error : {AVERROR(EIO), AVERROR_INVALIDDATA, AVERROR(EAGAIN), AVERROR(ENOMEM)})
    EXPECT_EQ(cli::libav::PacketReadOf(error), cli::libav::PacketRead::kFailure) << error;
  EXPECT_EQ(cli::libav::ReadFailureWarning("cam.ts", 62.345, AVERROR(EIO)),
            "cam.ts: its sound cannot be read past 00:01:02.345 (Input/output error); it is silent from there");

  MediaFolder media;
  testing_support::EncodedCamera camera = testing_support::ConstantRate(kFrames, 25, 1);
  camera.width = 64;
  camera.height = 48;
  camera.audio_codec = "ac3";
  camera.speech = kSpeech;
  const std::string path = media.Path("cam.ts");
  testing_support::WriteEncodedCamera(path, camera);
  MemoryFile whole;
  std::ifstream in(path, std::ios::binary);
  whole.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

  const ReadThrough all = ReadAll(whole, true);
  EXPECT_EQ(cli::libav::PacketReadOf(all.result), cli::libav::PacketRead::kEnd);
  EXPECT_GT(all.last_seconds, 19.5);

  MemoryFile failing = whole;
  failing.fail_at = whole.bytes.size() / 2;
  const ReadThrough failed = ReadAll(failing, true);
  EXPECT_EQ(failed.result, AVERROR(EIO));
  EXPECT_EQ(cli::libav::PacketReadOf(failed.result), cli::libav::PacketRead::kFailure);
  EXPECT_LT(failed.last_seconds, 15.0);

  // 150 kB without a sync byte, a third of the way in: av_read_frame asks
  // to be called again there, and the rest of the file follows.
  MemoryFile junk = whole;
  const size_t from = whole.bytes.size() * 3 / 10 / 188 * 188;
  std::fill(junk.bytes.begin() + static_cast<std::ptrdiff_t>(from),
            junk.bytes.begin() + static_cast<std::ptrdiff_t>(from + 800 * 188), '\xff');
  const ReadThrough stopped = ReadAll(junk, false);
  ASSERT_EQ(stopped.result, AVERROR(EAGAIN)) << "the fixture's junk does not stop av_read_frame";
  EXPECT_LT(stopped.last_seconds, 10.0);
  const ReadThrough read_on = ReadAll(junk, true);
  EXPECT_EQ(cli::libav::PacketReadOf(read_on.result), cli::libav::PacketRead::kEnd);
  EXPECT_GT(read_on.last_seconds, 19.5);
}

}  // namespace
