// Timecodes: cameras and a Broadcast Wave recorder stamped with the time
// they started are placed by it, and a render keeps clip1's timecode,
// moved to its first frame, in MP4, MOV and Matroska, copied or re-encoded.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "probe/file_timecode.h"
#include "probe/media_probe.h"
#include "probe/timecode_clock.h"
#include "tests/support/broadcast_wave.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "timeline/sound_sync.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Pauses of different lengths, so that no shift but the true one matches.
const std::vector<generated::Segment> kSpeech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                 {1.1, true}, {1.8, false}, {0.6, true}};

// The speech a camera hears begins speech_from seconds into kSpeech, so timecode and speech_from
// have to tell the same start: clip1 at 10:00:00:00 with 0 and clip2 at 10:00:03:10 with 3.4 agree
// at 25 fps, since 3 s + 10/25 s = 3.4 s.
EncodedCamera Camera(int camera, int frames, int fps_num, int fps_den, const std::string& timecode,
                     double speech_from) {
  EncodedCamera cam = testing_support::ConstantRate(frames, fps_num, fps_den);
  cam.camera = camera;
  cam.timecode = timecode;
  cam.speech = kSpeech;
  cam.speech_from = speech_from;
  if (fps_den == 1001) cam.audio_codec = "aac";  // written to MOV and MP4
  return cam;
}

// The tests share one folder of inputs, made once before the first of them and deleted after the
// last. They only add renders to it, under names of their own, so they can run in any order.
class Timecodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    // 25 fps: clip2 started 3.4 s after clip1, the recorder 2 s before it.
    Write("cam1.mkv", Camera(1, 250, 25, 1, "10:00:00:00", 0));
    Write("cam2.mkv", Camera(2, 250, 25, 1, "", 0));
    // 165 frames are 6.6 s, so this camera starts 3.4 s late and still ends with clip1's 250
    // frames, at 10 s. The NTSC pairs below are cut the same way: 150 - 96 = 54 frames and 120 - 4
    // = 116.
    Write("cam2-late.mkv", Camera(2, 165, 25, 1, "10:00:03:10", 3.4));
    Write("cam2-late-notc.mkv", Camera(2, 165, 25, 1, "", 3.4));
    // The same picture and sound as cam2-late.mkv, stamped five hours later: 5 * 3600 + 3.4 =
    // 18003.4 s after clip1.
    Write("cam2-other-day.mkv", Camera(2, 165, 25, 1, "15:00:03:10", 3.4));
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
    // Two seconds of silence go before the speech, so the recording really does begin 2 s earlier,
    // as its time reference will say.
    std::vector<generated::Segment> early = {{2.0, false}};
    early.insert(early.end(), kSpeech.begin(), kSpeech.end());
    testing_support::WriteSpeechWav(media->Path("bwf-early.wav"), early, 12);
    // A time reference counts samples since midnight, here at 48000 a second: 35998 s, which is
    // 09:59:58.
    testing_support::AddTimeReference(media->Path("bwf-early.wav"), (10 * 3600 - 2) * uint64_t{48000});
    // Drop-frame at 29.97: 96 frames later is 01:00:03;06.
    Write("ntsc1.mov", Camera(1, 150, 30000, 1001, "01:00:00;00", 0));
    Write("ntsc2.mov", Camera(2, 54, 30000, 1001, "01:00:03;06", 96 * 1001 / 30000.0));
    // At 59.94, four frames later crosses a minute, whose first four numbers are dropped.
    Write("ntsc1.mp4", Camera(1, 120, 60000, 1001, "00:00:59;56", 0));
    // 00:00:59;56 plus four frames would be ;60, which rolls over to 00:01:00 and skips ;00 to
    // ;03, giving ;04.
    Write("ntsc2.mp4", Camera(2, 116, 60000, 1001, "00:01:00;04", 4 * 1001 / 60000.0));
  }
  static void TearDownTestSuite() { delete media; }

  static void Write(const std::string& name, const EncodedCamera& camera) {
    testing_support::WriteEncodedCamera(media->Path(name), camera);
  }
  // Entries of names that start with '-' pass through as options and the others become paths in
  // the shared folder. An option's plain value, such as the 0 of --offset2, therefore has to go in
  // more, which is appended untouched.
  static CommandResult Report(const std::vector<std::string>& names, const std::vector<std::string>& more) {
    std::vector<std::string> all = {"report", "--format", "json", "--psec", "1.0", "-q"};
    for (const std::string& name : names) all.push_back(name[0] == '-' ? name : media->Path(name));
    all.insert(all.end(), more.begin(), more.end());
    return RunVarnello(all);
  }
  // Cuts the list out of the report as text, from its key to the first ']' after it. Without the
  // key the whole report comes back, so that a failed comparison prints it.
  static std::string SwitchPoints(const std::string& json) {
    const size_t at = json.find("\"switch_points\"");
    return at == std::string::npos ? json : json.substr(at, json.find(']', at) - at + 1);
  }

  static MediaFolder* media;
};
MediaFolder* Timecodes::media = nullptr;

// The expected switch points come from files that all start together and need no placing. Late and
// early files, placed by their stamps, must then lead to the same points.
TEST_F(Timecodes, PlaceClip2AndABroadcastWaveControlUnlessOffsetsAreGiven) {
  const CommandResult together = Report({"cam1.mkv", "cam2.mkv", "-c", "speech.wav"}, {});
  ASSERT_EQ(together.exit_code, 0) << together.err;
  const std::string expected = SwitchPoints(together.out);
  // An empty list would let the comparisons below pass without any switch having been found.
  ASSERT_NE(expected, "\"switch_points\": []");

  const CommandResult stamped = Report({"cam1.mkv", "cam2-late.mkv", "-c", "bwf-early.wav"}, {"--pad"});
  ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
  EXPECT_EQ(testing_support::FilterSwitchPoints(stamped.out), expected);
  // Report passes -q, so these lines are expected even from a quiet run.
  EXPECT_NE(stamped.err.find("varnello: clip2 placed 3.400 s after clip1 by timecode (10:00:03:10 against "
                             "10:00:00:00)\n"),
            std::string::npos)
      << stamped.err;
  EXPECT_NE(stamped.err.find("varnello: the control placed 2.000 s before clip1 by time reference (09:59:58.000 "
                             "against 10:00:00:00)\n"),
            std::string::npos)
      << stamped.err;

  // --sync looks near the timecodes' starts and finds the same.
  const CommandResult synced = Report({"cam1.mkv", "cam2-late.mkv", "-c", "bwf-early.wav"}, {"--pad", "--sync"});
  ASSERT_EQ(synced.exit_code, 0) << synced.err;
  EXPECT_EQ(testing_support::FilterSwitchPoints(synced.out), expected);
  // The search stops at "(match " because the figure after it is a measured one.
  EXPECT_NE(synced.err.find("varnello: --sync: clip2 starts 3.400 s after clip1 (match "), std::string::npos)
      << synced.err;

  // Offsets given win; no line says what placed them.
  const CommandResult given = Report({"cam1.mkv", "cam2-late.mkv", "-c", "bwf-early.wav"},
                                     {"--pad", "--offset2", "0", "--offset-control", "0"});
  ASSERT_EQ(given.exit_code, 0) << given.err;
  // Offsets of 0 put clip2 and the control at clip1's start, which is wrong for these files.
  // Different switch points show that the offsets were really used and not just accepted.
  EXPECT_NE(testing_support::FilterSwitchPoints(given.out), expected);
  EXPECT_EQ(given.err.find("by timecode"), std::string::npos) << given.err;
  EXPECT_EQ(given.err.find("by time reference"), std::string::npos) << given.err;
}

// Both pairs tell real frame counting from reading the digits as a clock. 3 s and 6 frames would
// be 3.200 s, but 96 frames last 96 * 1001 / 30000 = 3.203 s. From ;56 to ;04 looks like 8 frames
// at 60 a second, but four of those numbers do not exist, so it is 4 frames, or 0.067 s.
TEST_F(Timecodes, DropFrameCountsPlaceByTheFramesBetween) {
  const struct {
    const char* clip1;
    const char* clip2;
    const char* line;
  } cases[] = {
      {"ntsc1.mov", "ntsc2.mov",
       "varnello: clip2 placed 3.203 s after clip1 by timecode (01:00:03;06 against "
       "01:00:00;00)\n"},
      {"ntsc1.mp4", "ntsc2.mp4",
       "varnello: clip2 placed 0.067 s after clip1 by timecode (00:01:00;04 against "
       "00:00:59;56)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip1);
    const CommandResult r = Report({c.clip1, c.clip2}, {"--trim"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
  }
}

TEST_F(Timecodes, FarApartAreNotOfOneTakeAndPlaceNothing) {
  const CommandResult r = Report({"cam1.mkv", "cam2-other-day.mkv"}, {"--pad"});
  // Stamps that cannot be used are only warned about; the run still succeeds.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("varnello: warning: clip2's stamp (15:00:03:10) puts it 18003.400 s after clip1 "
                       "(10:00:00:00), further than they last: not of one take, not placed by it; give --offset2 or "
                       "--sync\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("placed 18003"), std::string::npos) << r.err;
}

// With --pad the output starts at clip1's first frame and keeps its timecode as it is. With --trim
// it starts where clip2 does, so the timecode moves on by clip2's delay: 3.4 s makes 10:00:00:00
// into 10:00:03:10.
TEST_F(Timecodes, RendersKeepClip1sTimecodeMovedToTheirFirstFrame) {
  const struct {
    const char* clip1;
    const char* clip2;
    const char* coverage;
    const char* output;
    const char* timecode;
  } cases[] = {
      {"cam1.mkv", "cam2-late.mkv", "--pad", "out.mkv", "10:00:00:00"},
      {"cam1.mkv", "cam2-late.mkv", "--trim", "out.mkv", "10:00:03:10"},
      {"cam1.mkv", "cam2-late.mkv", "--trim", "out.mov", "10:00:03:10"},
      {"ntsc1.mov", "ntsc2.mov", "--trim", "out.mov", "01:00:03;06"},
      {"ntsc1.mov", "ntsc2.mov", "--pad", "out.mp4", "01:00:00;00"},
      {"ntsc1.mp4", "ntsc2.mp4", "--trim", "out.mp4", "00:01:00;04"},
      {"ntsc1.mp4", "ntsc2.mp4", "--trim", "out.mkv", "00:01:00;04"},
  };
  for (const auto& c : cases)
    for (const bool reencode : {false, true}) {
      SCOPED_TRACE(std::string(c.clip1) + " " + c.coverage + " " + c.output + (reencode ? " --reencode" : ""));
      // Cases share output names, so a later render writes over an earlier one. Each file has to
      // be checked before the next case runs.
      const std::string out = media->Path(std::string(reencode ? "reencoded-" : "copied-") + c.output);
      std::vector<std::string> args = {"render", media->Path(c.clip1), media->Path(c.clip2), c.coverage, "-q", "-o",
                                       out};
      if (reencode) args.push_back("--reencode");
      const CommandResult r = RunVarnello(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      // Shows which path the render took. Otherwise a render that quietly re-encoded would pass as
      // a copied one, and copying would go untested.
      EXPECT_EQ(r.out.find("\ncopied ") != std::string::npos, !reencode) << r.out;
      const std::optional<cli::probe::FileTimecode> timecode = cli::probe::ReadContainerStamps(out).timecode;
      ASSERT_TRUE(timecode.has_value());
      EXPECT_EQ(cli::probe::TimecodeText(*timecode), c.timecode);
      // MP4 and MOV hold it in a timecode track of its own.
      const std::vector<cli::probe::ProbedStream>& streams = cli::probe::ProbeMedia(out)->streams;
      // FFmpeg lists a timecode track as a data stream. The Matroska output must have none.
      const bool track = std::any_of(streams.begin(), streams.end(),
                                     [](const cli::probe::ProbedStream& s) { return s.type == AVMEDIA_TYPE_DATA; });
      EXPECT_EQ(track, std::string(c.output) != "out.mkv");
    }
}

// The seconds are added to the timecode and the sum is written at the output's rate, which also
// decides between ';' and ':'. In the last case 01:00:00;00 is frame 107892, or 3599.996 s, which
// makes 89999.9 frames at 25 fps: going by elapsed time, only rounding to the nearest frame gives
// 01:00:00:00.
TEST(TimecodeClock, CountsAtTheOutputsRateAndWrapsAtMidnight) {
  const struct {
    const char* timecode;
    cli::probe::Fraction rate;
    double seconds;
    cli::probe::Fraction output_rate;
    const char* expected;
  } cases[] = {
      {"10:00:00:00", {25, 1}, 1.0, {25, 1}, "10:00:01:00"},
      {"00:00:59;28", {30000, 1001}, 2 * 1001 / 30000.0, {30000, 1001}, "00:01:00;02"},
      {"00:09:59;29", {30000, 1001}, 1001 / 30000.0, {30000, 1001}, "00:10:00;00"},  // every tenth minute keeps them
      {"00:00:59;56", {60000, 1001}, 4 * 1001 / 60000.0, {60000, 1001}, "00:01:00;04"},
      {"23:59:59:24", {25, 1}, 0.04, {25, 1}, "00:00:00:00"},
      {"00:00:00:00", {25, 1}, -0.04, {25, 1}, "23:59:59:24"},
      {"01:00:00;00", {30000, 1001}, 0, {25, 1}, "01:00:00:00"},  // at 25 fps, no drop-frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timecode);
    const std::optional<cli::probe::FileTimecode> tc = cli::probe::ParseTimecode(c.timecode);
    ASSERT_TRUE(tc.has_value());
    EXPECT_EQ(cli::probe::TimecodeAfter(*tc, c.rate, c.seconds, c.output_rate), c.expected);
  }
}

// Drop-frame skips two numbers a minute at 30 and four at 60, except in every tenth minute. An
// hour has 54 such minutes, so it holds 108000 - 108 = 107892 frames, or 216000 - 216 = 215784. At
// 24 the flag has no effect: 1800 / 24 = 75 s. Counts below zero or past a day wrap around
// midnight.
TEST(TimecodeClock, NamesAFrameCountDropFrameOnlyAt30And60) {
  const struct {
    int64_t frame;
    int timebase;
    bool drop_frame;
    const char* expected;
  } cases[] = {
      {107892, 30, true, "01:00:00;00"},  {215784, 60, true, "01:00:00;00"},
      {1800, 30, true, "00:01:00;02"},    {1799, 30, true, "00:00:59;29"},
      {17982, 30, true, "00:10:00;00"},   {3600, 60, true, "00:01:00;04"},
      {107892, 30, false, "00:59:56:12"}, {1800, 24, true, "00:01:15:00"},
      {-1, 30, true, "23:59:59;29"},      {25 * 86400 + 1, 25, false, "00:00:00:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.timebase));
    EXPECT_EQ(cli::probe::TimecodeOfFrame(c.frame, c.timebase, c.drop_frame), c.expected);
  }
}

TEST(StampedSearch, LooksOnlyNearTheStartTheStampsGive) {
  // A recording that says the same thing twice, 20 s apart: its second
  // half matches the other as well as its first, and only a start to look
  // near tells the two apart.
  std::vector<float> once(20000, 0.0f);
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bursts on every
  // run.
  uint32_t state = 12345;
  // Bursts start 400 to 1299 values apart and last 200 to 399, so a silence always parts them and
  // none runs past the end. The uneven spacing keeps a shifted copy from lining up with itself.
  for (size_t at = 0; at + 400 < once.size(); at += 400 + (state = state * 1103515245 + 12345) % 900)
    std::fill(once.begin() + static_cast<std::ptrdiff_t>(at),
              once.begin() + static_cast<std::ptrdiff_t>(at + 200 + state % 200), 1000.0f);
  std::vector<float> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  // Without a start to look near, offsets of 0 s and 20 s fit equally well, so neither may count
  // as a clear match.
  EXPECT_FALSE(cli::timeline::StandsOut(cli::timeline::MatchEnvelopes(twice, once)));
  for (const double near : {0.0, 20.0}) {
    SCOPED_TRACE(near);
    // The hint is 3.5 s off on purpose: the result has to be the true start found near it, not the
    // hint handed back. It is still far closer to the wanted copy than to the other, 3.5 s against
    // 16.5 s when near is 0.
    const cli::timeline::SoundMatch match = cli::timeline::MatchEnvelopes(twice, once, near + 3.5);
    EXPECT_TRUE(cli::timeline::StandsOut(match));
    // 20000 values span 20 s, so one value is a millisecond and the tolerance is two values.
    EXPECT_NEAR(match.offset, near, 0.002);
  }
}

}  // namespace
