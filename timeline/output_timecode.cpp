#include "timeline/output_timecode.h"

#include "probe/media_probe.h"
#include "probe/timecode_clock.h"

namespace cli::timeline {

std::string OutputTimecode(const Inputs& inputs) {
  if (inputs.paths.empty() || !inputs.clip1) return "";
  const std::shared_ptr<const probe::MediaProbe> probe = probe::ProbeMedia(inputs.paths[0]);
  if (!probe->timecode) return "";
  const VideoInfo& file = inputs.file_infos[0];
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  // clip1's first picture is at starts[0] on the output's timeline: the
  // output's first frame is that long after it (before it where positive).
  const double after_first = -static_cast<double>(inputs.starts[0].num) / static_cast<double>(inputs.starts[0].den);
  return probe::TimecodeAfter(*probe->timecode, {file.fps_numerator, file.fps_denominator}, after_first,
                              {output.fps_numerator, output.fps_denominator});
}

}  // namespace cli::timeline
