#include "analysis/analysis.h"
#include "app/allocator_settings.h"
#include "app/commands.h"
#include "common/progress.h"
#include "export/run_report.h"
#include "index/index_cache.h"
#include "output/output_file.h"
#include "plot/run_timeline.h"

namespace cli {

void RunPlot(const PlotOptions& options) {
  const PictureFormat format = PictureFormatOf(options.output);
  ShowIndexingProgress(ProgressWanted(options.common.quiet));
  InputOptions inputs_options = options.common.inputs;
  inputs_options.pictures_unread = true;  // the analysis decodes no picture
  ReturnLargeBlocksWhenFreed();
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  OutputFile output(options.output, inputs.paths);
  // The window is checked against the recording before anything is measured.
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  const FrameWindow window =
      WindowOf(options.from.empty() ? -1 : ParseTimePosition(options.from),
               options.to.empty() ? -1 : ParseTimePosition(options.to), vi.num_frames, vi.fps_numerator,
               vi.fps_denominator);
  const bool progress = ProgressWanted(options.common.quiet);
  const Analysis a = Analyse(env, inputs, options.common.tuning, options.common.threshold, progress);
  const Timeline timeline =
      TimelineOf(inputs, a.tuning, a.measured, a.sources, ReportOf(inputs, a.sources, a.tuning, a.threshold));
  output.Write([&](OutputStream& out) { DrawTimeline(timeline, window, out, format); });
}

}  // namespace cli
