#include "export/run_report.h"

#include "analysis/analysis.h"

namespace cli::exports {

SwitchReport ReportOf(const timeline::Inputs& inputs, const std::vector<int>& sources, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold) {
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  SwitchReport report = BuildReport(sources, vi.fps_numerator, vi.fps_denominator);
  report.clip1 = inputs.paths[0];
  report.clip2 = inputs.paths[1];
  report.control = inputs.paths[2];
  report.settings = analysis::DescribeSettings(tuning, threshold);
  report.threshold = threshold;
  if (inputs.control_channels)
    if (const std::optional<sound::ChannelChoice> choice = inputs.control_channels())
      report.control_channels = choice->Describe();
  return report;
}

}  // namespace cli::exports
