// The library versions whose private rules the command copies: FFMS2's
// frame-rate guess (RateLikeFfms2) and the frames it counts, and
// libavformat's pictures' times in MP4 files (the composition offsets and
// edit list that the container description reads from the sample tables).
// Those copies were checked against one version of each; with any other
// loaded at run time the libraries do that work themselves: every camera is
// indexed, as render indexes it, and FFMS2's own rate stands, so report,
// plot and render cannot disagree after an upgrade.
// All inline: the fuzz targets build frame_spacing.cpp and
// container_description.cpp into libraries of their own.
#pragma once

extern "C" {
#include <ffms.h>
#include <libavformat/avformat.h>
#include <libavutil/version.h>
}

namespace cli::libav {

struct LibraryVersions {
  int ffms2 = 0;          // as FFMS_GetVersion() gives it: major << 24 | minor << 16 | micro << 8 | bump
  unsigned avformat = 0;  // as avformat_version() gives it: AV_VERSION_INT(major, minor, micro)
};

// The versions the copied rules were checked against: Debian 12's FFMS2
// (2.40+git20211209, which gives its version as 3.0.1.0) and libavformat
// 59.27.100 (FFmpeg 5.1).
inline constexpr LibraryVersions kCheckedLibraryVersions{3 << 24 | 0 << 16 | 1 << 8 | 0, AV_VERSION_INT(59, 27, 100)};

// Whether RateLikeFfms2 gives the rate that this FFMS2 gives.
constexpr bool Ffms2RateRuleHolds(int ffms2_version) { return ffms2_version == kCheckedLibraryVersions.ffms2; }

// Whether the container description gives what indexing gives with these
// libraries: FFMS2's frame count and rate, libavformat's pictures' times.
constexpr bool ContainerDescriptionHolds(const LibraryVersions& versions) {
  return Ffms2RateRuleHolds(versions.ffms2) && versions.avformat == kCheckedLibraryVersions.avformat;
}

// The versions loaded in this process.
inline int LoadedFfms2Version() { return FFMS_GetVersion(); }
inline LibraryVersions LoadedLibraryVersions() { return {FFMS_GetVersion(), avformat_version()}; }

}  // namespace cli::libav
