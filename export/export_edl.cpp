// A CMX3600 edit list of the cut: record times on the output timeline from
// 00:00:00:00, source times in each camera's own, from its timecode track
// where it has one.
#include <algorithm>
#include <cmath>

#include "export/editor_exports.h"

namespace cli::exports {

std::string FormatEdl(const EditorProject& project) {
  const SwitchReport& r = project.report;
  const int timebase = r.fps_denominator == 0
                           ? 25
                           : std::max(1, static_cast<int>(std::lround(static_cast<double>(r.fps_numerator) /
                                                                      r.fps_denominator)));
  return FormatEdl(r, [&](const Stretch& s) -> int64_t {
    const MediaFile& file = s.source == 2 ? project.clip2 : project.clip1;
    // Before the file starts: its first frame, the nearest a source time can come.
    const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, r.fps_numerator, r.fps_denominator), 0);
    return TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator)) + in;
  });
}

const ExportFormat kEdlExport = {"edl", {".edl"}, "CMX3600", nullptr, FormatEdl};

}  // namespace cli::exports
