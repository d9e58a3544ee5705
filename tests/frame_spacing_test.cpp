// Files whose pictures are too close together or too far apart for a frame
// rate to be counted from their times are refused with one line, whether
// the container describes them (report, plot) or FFMS2 indexes them (render).
#include "probe/frame_spacing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

TEST(FrameSpacing, OnlyMeansFromOneMicrosecondToIntMaxMakeARate) {
  const struct {
    double mean;
    bool refused;
  } cases[] = {{40000, false},       {1, false},           {static_cast<double>(INT_MAX), false},
               {0.999, true},        {0.512, true},        {0, true},
               {-40000, true},       {std::nan(""), true}, {static_cast<double>(INT_MAX) + 1, true},
               {4294967296.0, true}, {1e300, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mean);
    if (!c.refused) {
      EXPECT_NO_THROW(cli::probe::RequireCountableFrameSpacing("cam.mp4", c.mean));
      continue;
    }
    try {
      cli::probe::RequireCountableFrameSpacing("cam.mp4", c.mean);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cam.mp4: its pictures are ", 0), 0u) << e.what();
    }
  }
}

TEST(FrameSpacing, TheMeanIsFfms2sInMicroseconds) {
  // 50 frames 512 ticks apart at 12800 ticks a second (FFMS2: 1000/12800 ms a tick).
  EXPECT_DOUBLE_EQ(cli::probe::MeanFrameMicroseconds(0, 49 * 512, 1000, 12800, 50), 40000);
  EXPECT_DOUBLE_EQ(cli::probe::MeanFrameMicroseconds(1024, 1024 + 49 * 512, 1000, 12800, 50), 40000);
  // The same ticks at a time scale of 1e9: half a microsecond.
  EXPECT_DOUBLE_EQ(cli::probe::MeanFrameMicroseconds(0, 49 * 512, 1000, 1000000000, 50), 0.512);
  // Times from one end of the range to the other: a finite mean, no overflow.
  EXPECT_TRUE(std::isfinite(cli::probe::MeanFrameMicroseconds(INT64_MIN, INT64_MAX, 1, 1, 2)));
}

TEST(FrameSpacing, RatesComeOnlyFromCountableMeans) {
  // Means in microseconds. Outside 1 to INT_MAX whole microseconds no rate
  // is given (the rate is left as it was): 0 would be its denominator, and
  // 2^32 + 40000 would wrap to the 40000 of 25 fps in an unsigned cast.
  const struct {
    double mean;
    bool gives;
    unsigned num, den;
  } cases[] = {{40000, true, 25, 1},
               {40000.9, true, 25, 1},
               {1e6 / (30000.0 / 1001), true, 30000, 1001},
               {12345, true, 200000, 2469},
               {1, true, 1000000, 1},
               {1.5, true, 1000000, 1},
               {static_cast<double>(INT_MAX), true, 1000000, INT_MAX},
               {static_cast<double>(INT_MAX) + 0.5, true, 1000000, INT_MAX},
               {0.999, false, 0, 0},
               {0, false, 0, 0},
               {-40000, false, 0, 0},
               {std::nan(""), false, 0, 0},
               {static_cast<double>(INT_MAX) + 1, false, 0, 0},
               {4294967296.0, false, 0, 0},
               {4294967296.0 + 40000, false, 0, 0},
               {1e300, false, 0, 0},
               {std::numeric_limits<double>::infinity(), false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mean);
    unsigned num = 7, den = 3;
    EXPECT_EQ(cli::probe::RateLikeFfms2(c.mean, &num, &den), c.gives);
    EXPECT_EQ(num, c.gives ? c.num : 7u);
    EXPECT_EQ(den, c.gives ? c.den : 3u);
  }
}

// Writes the time scale of the file's only track (its media header's) as `timescale`.
void SetMediaTimescale(const std::string& path, uint32_t timescale) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t box = bytes.find("mdhd");
  ASSERT_NE(box, std::string::npos);
  ASSERT_EQ(bytes.find("mdhd", box + 1), std::string::npos) << "more than one track";
  // Version and flags, then the creation and modification times (8 bytes each in version 1).
  const size_t at = box + 4 + 4 + (bytes[box + 4] == 1 ? 16 : 8);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(timescale >> (24 - 8 * i));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct ScaleCase {
  const char* name;
  uint32_t timescale;
  const char* mean;  // as the message gives it
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class PicturesLessThanAMicrosecondApart : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PicturesLessThanAMicrosecondApart, AreRefusedByReportAndRender) {
  MediaFolder media;
  // 25 fps, 512 ticks a frame at the muxer's 12800 a second; without sound, one track.
  const std::string cam1 = media.Path("cam1.mp4");
  testing_support::WriteCamera(cam1, 1, 50, 64, 48, false);
  SetMediaTimescale(cam1, GetParam().timescale);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 50, 64, 48);
  testing_support::WriteSpeechWav(media.Path("speech.wav"), testing_support::kTwoPauseSpeech, 2);
  const std::string refusal = "varnello: " + cam1 + ": its pictures are " + GetParam().mean +
                              " microseconds apart on average, less than one: no frame rate can be read from its "
                              "times\n";
  const struct {
    const char* command;
    const char* output;  // "" for standard output
  } runs[] = {{"report", ""}, {"render", "out.mkv"}, {"plot", "out.png"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.command);
    std::vector<std::string> args = {run.command, cam1, media.Path("cam2.mkv"), "-c", media.Path("speech.wav"), "-q"};
    if (*run.output) args.insert(args.end(), {"-o", media.Path(run.output)});
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(r.out, "");
    if (*run.output) {
      EXPECT_FALSE(std::ifstream(media.Path(run.output)).good());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, PicturesLessThanAMicrosecondApart,
                         ::testing::Values(ScaleCase{"timescale_1e9", 1000000000, "0.512"},
                                           ScaleCase{"timescale_int_max", 2147483647, "0.238"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
