/*
 * Builds the stretches from the per-frame sources at clip1's rate, then fills in the fields
 * BuildReport leaves at their defaults; inputs.paths must hold clip1, clip2 and control in that
 * order.
 */
#include "export/run_report.h"

namespace cli {

SwitchReport ReportOf(const Inputs& inputs, const std::vector<int>& sources, const Tuning& tuning,
                      const Threshold& threshold) {
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  SwitchReport report = BuildReport(sources, vi.fps_numerator, vi.fps_denominator);
  report.clip1 = inputs.paths[0];
  report.clip2 = inputs.paths[1];
  report.control = inputs.paths[2];
  report.settings = DescribeTuning(tuning);
  report.threshold = threshold;
  return report;
}

}  // namespace cli
