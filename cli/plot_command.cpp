/*
 * Gathers everything a timeline picture needs into one Timeline, the source chosen for each frame,
 * the control's levels and the switch points, and draws it only once all of it is there.
 */
#include <filesystem>

#include "cli/analysis.h"
#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/switch_report.h"
#include "cli/timeline_plot.h"

namespace cli {

void RunPlot(const PlotOptions& options) {
  const PictureFormat format = PictureFormatOf(options.output);
  Session session(options.common.plugin, options.common.inputs);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  // Made before the passes over the control, so that an output path that is refused costs no scan.
  OutputFile output(options.output, inputs.paths);
  Timeline timeline;
  timeline.sources = SourcesPerFrame(env, inputs, options.common.tuning, ProgressWanted(options.common.quiet));
  timeline.levels = MeasureFrameLevels(inputs.control, &env);
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  timeline.switch_points = BuildReport(timeline.sources, vi.fps_numerator, vi.fps_denominator).switch_points;
  timeline.plevel = static_cast<int>(options.common.tuning.plevel.value_or(2.0));  // as the filter truncates it
  timeline.fps_numerator = vi.fps_numerator;
  timeline.fps_denominator = vi.fps_denominator;
  namespace fs = std::filesystem;
  timeline.title = fs::path(inputs.paths[0]).filename().string() + " / " +
                   fs::path(inputs.paths[1]).filename().string() + "  —  " +
                   DescribeTuning(options.common.tuning);
  // The path handed in is the temporary one, so the format is the one taken from options.output
  // above.
  output.Write([&](const std::string& path) { DrawTimeline(timeline, path, format); });
}

}  // namespace cli
