/*
 * Analyses a recording and draws its switching timeline as a picture, without rendering video. The
 * session supplies the environment and the inputs, the analysis supplies levels and threshold, and
 * the shot plan derived from it feeds both the report and the timeline. The requested window
 * limits only the drawing; the analysis is not given it.
 */
#include "analysis/analysis.h"
#include "analysis/run_shots.h"
#include "app/allocator_settings.h"
#include "app/commands.h"
#include "common/progress.h"
#include "export/run_report.h"
#include "index/index_cache.h"
#include "output/output_file.h"
#include "plot/run_timeline.h"

namespace cli::app {

void RunPlot(const PlotOptions& options) {
  const plot::PictureFormat format = plot::PictureFormatOf(options.output);
  index::ShowIndexingProgress(common::ProgressWanted(options.common.quiet));
  timeline::InputOptions inputs_options = options.common.inputs;
  // Has to be set before the session is constructed, since the session receives these options.
  inputs_options.pictures_unread = true;  // the analysis decodes no picture
  ReturnLargeBlocksWhenFreed();
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const timeline::Inputs& inputs = session.inputs;
  output::OutputFile output(options.output, inputs.paths);
  // The window is checked against the recording before anything is measured.
  const VideoInfo& vi = inputs.clip1->GetVideoInfo();
  // A position left empty is passed as -1, and the clip's frame count and rate go along to turn
  // times into frames.
  const plot::FrameWindow window = plot::WindowOf(options.from.empty() ? -1 : plot::ParseTimePosition(options.from),
                                                  options.to.empty() ? -1 : plot::ParseTimePosition(options.to),
                                                  vi.num_frames, vi.fps_numerator, vi.fps_denominator);
  const bool progress = common::ProgressWanted(options.common.quiet);
  const analysis::Analysis a =
      analysis::Analyse(env, inputs, options.common.tuning, options.common.threshold, progress);
  // The shots as a render shows them.
  const analysis::ShotPlan shots = analysis::ShotsOf(a, inputs, options.common.min_shot);
  // Uses the tuning and threshold held in the analysis result, so the report matches what was
  // measured.
  exports::SwitchReport report = exports::ReportOf(inputs, shots, a.tuning, a.threshold);
  exports::AddQuietStretches(report, a.measured, a.tuning);
  const plot::Timeline timeline = plot::TimelineOf(inputs, a.tuning, a.measured, shots.cameras, report);
  output.Write([&](output::OutputStream& out) { plot::DrawTimeline(timeline, window, out, format); });
}

}  // namespace cli::app
