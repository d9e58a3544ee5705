// A camera whose sound has a gap in its timestamps (no packets for 2.5 s,
// as a recorder that dropped them leaves): the gap is silence, every switch
// after it falls where it falls without the gap, the rendered sound stays
// in step with its pictures, and one warning gives the gap's times.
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
#include <string>
#include <vector>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 500;  // 20 s at 25 fps
constexpr int kRate = 48000;

// Pauses at 2-4.4 s, 9.5-13 s (the gap, 10-12.5 s, lies in it) and 15-17.4 s.
const std::vector<generated::Segment> kSpeech = {{2.0, true}, {2.4, false}, {5.1, true}, {3.5, false},
                                                 {2.0, true}, {2.4, false}, {2.6, true}};

struct GapCase {
  const char* name;
  const char* extension;
  const char* audio_codec;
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
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i " + whole +
                             " -c copy -bsf:a \"noise=drop='between(pts*tb,10,12.5)'\" " + gapped;
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  testing_support::EncodedCamera other = testing_support::ConstantRate(kFrames, 25, 1);
  other.camera = 2;
  other.width = 64;
  other.height = 48;
  other.audio_codec = "";
  const std::string cam2 = media.Path("cam2.mkv");
  testing_support::WriteEncodedCamera(cam2, other);
  const auto [gap_start, gap_end] = PacketGap(gapped);
  ASSERT_GT(gap_end - gap_start, 2.4) << "the fixture has no gap";
  const std::string warning = "varnello: warning: " + gapped + ": no sound from " + Clock(gap_start) + " to " +
                              Clock(gap_end) + " in its timestamps; it is silent there\n";

  // The switches are those of the whole recording, whose sound is quiet where the gap is.
  const testing_support::ReportAndRender with_gap =
      testing_support::RunReportAndRender({gapped, cam2, "-q"}, media.Path("gapped_out.mkv"));
  const testing_support::ReportAndRender without =
      testing_support::RunReportAndRender({whole, cam2, "-q"}, media.Path("whole_out.mkv"));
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
                         ::testing::Values(GapCase{"mkv_flac", "mkv", "flac"}, GapCase{"mp4_aac", "mp4", "aac"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
