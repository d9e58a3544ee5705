// A CMX3600 edit list of the cut: record times on the output timeline from
// 00:00:00:00, source times in each camera's own, from its timecode track
// where it has one; drop-frame where that timecode is, at 29.97 and 59.94.
#include <algorithm>
#include <cmath>

#include "export/editor_exports.h"
#include "probe/timecode_clock.h"

namespace cli::exports {

std::string FormatEdl(const EditorProject& project) {
  const SwitchReport& r = project.report;
  const int timebase = r.fps_denominator == 0
                           ? 25
                           : std::max(1, static_cast<int>(std::lround(static_cast<double>(r.fps_numerator) /
                                                                      r.fps_denominator)));
  // Counted at the list's rate: a camera's timecode is drop-frame there where
  // it is its own and the list's rate has a drop-frame numbering.
  const probe::Fraction rate{r.fps_numerator, r.fps_denominator};
  auto drop_frame = [&](const MediaFile& file) {
    return file.timecode && probe::CountsDropFrame(*file.timecode, rate);
  };
  // The record times count as the output does, which keeps clip1's timecode.
  return FormatEdl(r, drop_frame(project.clip1), [&](const Stretch& s) {
    const MediaFile& file = s.source == 2 ? project.clip2 : project.clip1;
    // Before the file starts: its first frame, the nearest a source time can come.
    const int64_t in = std::max<int64_t>(SourceFrame(file, s.first_frame, r.fps_numerator, r.fps_denominator), 0);
    return EdlSource{TimecodeFrames(file, timebase, OwnRate(file, r.fps_numerator, r.fps_denominator)) + in,
                     drop_frame(file)};
  });
}

const ExportFormat kEdlExport = {"edl", {".edl"}, "CMX3600", nullptr, FormatEdl};

}  // namespace cli::exports
