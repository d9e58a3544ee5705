/*
 * Fills a SwitchReport for one run from the inputs, the source of each frame and the filter's
 * settings. The overload for a shot plan builds on the one for plain sources and adds the switches
 * passed over. AddQuietStretches has to come after ReportOf, since it reads the frame rate and the
 * segments set there.
 */
#include "export/run_report.h"

#include <algorithm>

#include "analysis/analysis.h"
#include "filter/script_function.h"
#include "timeline/output_sound.h"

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
  const timeline::OutputSoundSource sound = timeline::OutputSoundOf(inputs);
  report.sound_source = sound.source;
  report.sound_path = sound.path;
  report.sound_offset = sound.offset;
  // Either the function or the choice it returns may be absent; control_channels then stays empty
  // and FormatText leaves its line out.
  if (inputs.control_channels)
    if (const std::optional<sound::ChannelChoice> choice = inputs.control_channels())
      report.control_channels = choice->Describe();
  return report;
}

SwitchReport ReportOf(const timeline::Inputs& inputs, const analysis::ShotPlan& plan, const analysis::Tuning& tuning,
                      const analysis::Threshold& threshold) {
  SwitchReport report = ReportOf(inputs, plan.cameras, tuning, threshold);
  for (const analysis::PassedOverSwitch& passed : plan.passed_over)
    report.passed_over.push_back({passed.frame, analysis::ReasonName(passed.reason)});
  return report;
}

void AddQuietStretches(SwitchReport& report, const analysis::ControlLevels& measured, const analysis::Tuning& tuning) {
  // Settings the tuning leaves unset take their defaults here.
  const analysis::PauseRules rules = analysis::PauseRulesAt(
      tuning.psec.value_or(varnello::kDefaultPsec), tuning.plevel.value_or(analysis::kDefaultPlevel),
      tuning.switchat.value_or(varnello::kDefaultSwitchat), report.fps_numerator, report.fps_denominator);
  report.quiet = analysis::FindQuietStretches(measured, rules, report.fps_numerator, report.fps_denominator);
  // A control longer than the output: what lies past the output's last frame made no cut in it.
  const int frames = report.segments.empty() ? 0 : report.segments.back().last_frame + 1;
  // Only the first frame counts, so a stretch that starts inside the output and runs past its end
  // stays. With a last segment ending at frame 99, `frames` is 100: a stretch from 99 stays, one
  // from 100 goes. remove_if keeps the order of the rest, which PauseAt's search needs.
  auto past_the_end = [&](const analysis::QuietStretch& s) { return s.first_frame >= frames; };
  for (std::vector<analysis::QuietStretch>* stretches : {&report.quiet.pauses, &report.quiet.short_quiet})
    stretches->erase(std::remove_if(stretches->begin(), stretches->end(), past_the_end), stretches->end());
}

}  // namespace cli::exports
