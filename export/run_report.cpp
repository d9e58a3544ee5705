#include "export/run_report.h"

#include "timeline/output_sound.h"

namespace cli::exports {

SwitchReport ReportOf(const timeline::Inputs& inputs, const std::vector<int>& sources, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold) {
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  SwitchReport report = BuildReport(sources, vi.fps_numerator, vi.fps_denominator);
  report.clip1 = inputs.paths[0];
  report.clip2 = inputs.paths[1];
  report.control = inputs.paths[2];
  report.settings = analysis::DescribeTuning(tuning);
  report.threshold = threshold;
  const timeline::OutputSoundSource sound = timeline::OutputSoundOf(inputs);
  report.sound_source = sound.source;
  report.sound_path = sound.path;
  report.sound_offset = sound.offset;
  return report;
}

SwitchReport ReportOf(const timeline::Inputs& inputs, const analysis::ShotPlan& plan, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold) {
  SwitchReport report = ReportOf(inputs, plan.cameras, tuning, threshold);
  for (const analysis::PassedOverSwitch& passed : plan.passed_over)
    report.passed_over.push_back({passed.frame, analysis::ReasonName(passed.reason)});
  return report;
}

}  // namespace cli::exports
