/*
 * Gathers what the plot shows of a run into one Timeline: levels and amplitude from the control's
 * measurement, the sources as given, and the switch points, short quiet stretches, threshold,
 * frame rate and title from the report.
 */
#include "plot/run_timeline.h"

#include <filesystem>

#include "filter/filter_sizes.h"

namespace cli::plot {

Timeline TimelineOf(const timeline::Inputs& inputs, const analysis::Tuning& tuning,
                    const analysis::ControlLevels& measured, const std::vector<int>& sources,
                    const exports::SwitchReport& report) {
  Timeline timeline;
  timeline.levels = measured.levels;
  timeline.amplitude = measured.amplitude;
  // Derived from clip1's and the control's video info, with the filter's default standing in where
  // no psec was set, so the length is in frames by the filter's own arithmetic.
  timeline.pause_frames =
      varnello::DeriveFilterSizes(inputs.clip1->GetVideoInfo(), inputs.control->GetVideoInfo(),
                                  static_cast<float>(tuning.psec.value_or(varnello::kDefaultPsec)))
          .pause_frames;
  timeline.sources = sources;
  timeline.switch_points = report.switch_points;
  for (const analysis::QuietStretch& s : report.quiet.short_quiet)
    timeline.short_quiet.push_back({s.first_frame, s.end_frame});
  timeline.plevel = report.threshold.plevel;
  timeline.threshold_dbfs = report.threshold.dbfs();
  timeline.threshold_label = report.threshold.Level();
  timeline.fps_numerator = report.fps_numerator;
  timeline.fps_denominator = report.fps_denominator;
  namespace fs = std::filesystem;
  timeline.title = fs::path(report.clip1).filename().string() + " / " + fs::path(report.clip2).filename().string() +
                   "  —  " + report.settings;
  return timeline;
}

}  // namespace cli::plot
