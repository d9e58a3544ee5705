// The command copies a few private rules of FFMS2 and libavformat (FFMS2's
// frame-rate guess, the pictures' times of an MP4's sample tables) only for
// the versions they were checked against: with any other version loaded,
// the libraries do that work themselves, in report and plot as in render.
#include "libav/library_versions.h"

#include <gtest/gtest.h>

extern "C" {
#include <ffms.h>
#include <libavformat/avformat.h>
#include <libavutil/version.h>
}

#include <optional>
#include <string>
#include <vector>

#include "containers/container_description.h"
#include "probe/frame_spacing.h"
#include "tests/support/test_media.h"

namespace {

constexpr int Ffms2(int major, int minor, int micro, int bump) { return major << 24 | minor << 16 | micro << 8 | bump; }

// The versions the rules were checked against: Debian 12's.
const cli::libav::LibraryVersions kChecked{Ffms2(3, 0, 1, 0), AV_VERSION_INT(59, 27, 100)};

TEST(LibraryVersions, OnlyTheCheckedVersionsUseTheCopiedRules) {
  const struct {
    const char* name;
    cli::libav::LibraryVersions versions;
    bool rate_rule, description;
  } cases[] = {
      {"the checked ones", kChecked, true, true},
      {"FFMS2 with another bump", {Ffms2(3, 0, 1, 1), kChecked.avformat}, false, false},
      {"FFMS2 2.40", {Ffms2(2, 40, 0, 0), kChecked.avformat}, false, false},
      {"FFMS2 5.0", {Ffms2(5, 0, 0, 0), kChecked.avformat}, false, false},
      {"libavformat of another micro", {kChecked.ffms2, AV_VERSION_INT(59, 27, 101)}, true, false},
      {"libavformat 59.16 (FFmpeg 5.0)", {kChecked.ffms2, AV_VERSION_INT(59, 16, 100)}, true, false},
      {"libavformat 60.16 (FFmpeg 6.1)", {kChecked.ffms2, AV_VERSION_INT(60, 16, 100)}, true, false},
      {"none", {0, 0}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::libav::Ffms2RateRuleHolds(c.versions.ffms2), c.rate_rule);
    EXPECT_EQ(cli::libav::ContainerDescriptionHolds(c.versions), c.description);
  }
}

TEST(LibraryVersions, AreReadFromTheLoadedLibraries) {
  EXPECT_EQ(cli::libav::LoadedLibraryVersions().ffms2, FFMS_GetVersion());
  EXPECT_EQ(cli::libav::LoadedLibraryVersions().avformat, avformat_version());
  // Where this fails, the libraries were upgraded: check the copied rules
  // against the new versions (the description and shown-rate tests) and
  // name them in libav/library_versions.cpp. Until then every camera is indexed.
  EXPECT_TRUE(cli::libav::ContainerDescriptionHolds(cli::libav::LoadedLibraryVersions()))
      << "FFMS2 " << (FFMS_GetVersion() >> 24) << "." << (FFMS_GetVersion() >> 16 & 255) << "."
      << (FFMS_GetVersion() >> 8 & 255) << "." << (FFMS_GetVersion() & 255) << ", libavformat "
      << AV_VERSION_MAJOR(avformat_version()) << "." << AV_VERSION_MINOR(avformat_version()) << "."
      << AV_VERSION_MICRO(avformat_version());
}

// 25 fps in ticks of 1/12800 s, pictures 10 and 11 missing.
std::vector<int64_t> CutAt25Fps() {
  std::vector<int64_t> starts;
  for (int n = 0; n < 50; ++n)
    if (n != 10 && n != 11) starts.push_back(n * 512);
  return starts;
}

TEST(LibraryVersions, AnotherFfms2KeepsItsOwnRate) {
  const std::vector<int64_t> starts = CutAt25Fps();
  unsigned num = 30, den = 1;  // as FFMS2 gave it
  cli::probe::ShownFrameRate("cam.mp4", starts, 1000, 12800, &num, &den, kChecked.ffms2);
  EXPECT_EQ(num, 25u);
  EXPECT_EQ(den, 1u);
  num = 30, den = 1;
  cli::probe::ShownFrameRate("cam.mp4", starts, 1000, 12800, &num, &den, Ffms2(5, 0, 0, 0));
  EXPECT_EQ(num, 30u);
  EXPECT_EQ(den, 1u);
  // Pictures too close together for any rate are refused all the same.
  EXPECT_THROW(cli::probe::ShownFrameRate("cam.mp4", starts, 1000, 1000000000, &num, &den, Ffms2(5, 0, 0, 0)),
               std::runtime_error);
}

TEST(LibraryVersions, OtherVersionsLeaveTheFileToIndexing) {
  testing_support::MediaFolder media;
  const std::string path = media.Path("cam.mp4");
  testing_support::WriteCamera(path, 1, 50, 64, 48, false);
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  options.read_audio = false;
  options.without_audio = true;
  EXPECT_TRUE(cli::containers::DescribeContainer(path, options, kChecked).has_value());
  for (const cli::libav::LibraryVersions& other :
       {cli::libav::LibraryVersions{Ffms2(5, 0, 0, 0), kChecked.avformat},
        cli::libav::LibraryVersions{kChecked.ffms2, AV_VERSION_INT(60, 16, 100)}}) {
    SCOPED_TRACE(other.ffms2);
    SCOPED_TRACE(other.avformat);
    EXPECT_FALSE(cli::containers::DescribeContainer(path, options, other).has_value());
  }
}

}  // namespace
