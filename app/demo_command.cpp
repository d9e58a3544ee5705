/*
 * Builds a 30-second synthetic recording, runs the switching filter over it and writes a video, a
 * timeline picture and a text report. One tone-burst control clip drives the switching and is also
 * dubbed onto both camera clips. The filter pass yields the chosen sources, the measured levels
 * and the filter that is then rendered. The report and the plot are built from those same sources
 * and levels, so they have to come after the pass.
 */
#include <filesystem>
#include <string>

#include "analysis/analysis.h"
#include "app/commands.h"
#include "app/pattern_clip.h"
#include "common/progress.h"
#include "export/run_report.h"
#include "frameserver/audio_dub_clip.h"
#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"
#include "output/output_file.h"
#include "output/render.h"
#include "plot/run_timeline.h"

namespace cli::app {
namespace {

// The segment lengths in kSpeech add up to the same 30 s (3.5 + 2.5 + 4 + 1.5 + 3 + 3 + 5 + 2.2 +
// 5.3), so a change to one calls for a change to the other.
constexpr int kFrames = 750;  // 30 s at 25 fps

VideoInfo DemoVideo() { return generated::VideoDescription(640, 360, 25, 1, kFrames); }
VideoInfo DemoSpeech() { return generated::WithAudio(DemoVideo(), 48000, SAMPLE_INT16, 1); }

// Someone talking with pauses of different lengths; the 1.5 s one is too
// short to switch at the default psec of 2 seconds.
const std::vector<generated::Segment> kSpeech = {{3.5, true}, {2.5, false}, {4.0, true}, {1.5, false},
                                                   {3.0, true}, {3.0, false}, {5.0, true}, {2.2, false},
                                                   {5.3, true}};

}  // namespace

void RunDemo(const DemoOptions& options) {
  namespace fs = std::filesystem;
  // Missing parent folders are made too and an existing folder is accepted; a failure throws, so
  // nothing is rendered then.
  fs::create_directories(options.folder);
  const std::string video_path = (fs::path(options.folder) / "demo.mkv").string();
  const std::string plot_path = (fs::path(options.folder) / "timeline.png").string();

  frameserver::ScriptEnvironment env;
  analysis::LoadPlugin(env, analysis::PluginPath(options.plugin));
  timeline::Inputs inputs;
  inputs.control = new generated::ToneBurstClip(DemoSpeech(), kSpeech);
  inputs.clip1 = new frameserver::AudioDubClip(new PatternClip(DemoVideo(), "1", 0x3b6fb6, 1), inputs.control);
  inputs.clip2 = new frameserver::AudioDubClip(new PatternClip(DemoVideo(), "2", 0x3a9d5d, 2), inputs.control);
  inputs.paths = {"camera 1", "camera 2", "speech"};
  const analysis::Tuning defaults;
  output::WriterSettings settings;
  settings.preset = options.preset;
  const bool progress = common::ProgressWanted(options.quiet);

  // One filter: its first pass scans the control (measuring it for the
  // plot) and gives the sources; the render then asks it again.
  analysis::ControlLevels measured;
  const analysis::FilterPass pass =
      analysis::RunFilterOnce(env, inputs.clip1, inputs.clip2, inputs.control, defaults, progress, &measured);
  output::OutputFile(video_path, {}).Write([&](output::OutputStream& out) {
    output::Render(&env, pass.filter, out, output::Container::kMatroska, settings, progress);
  });
  const std::vector<int>& sources = pass.sources;
  // The threshold is resolved from the noise floor of the levels that the filter pass stored in
  // measured.
  exports::SwitchReport report =
      exports::ReportOf(inputs, sources, defaults, analysis::ResolveThreshold({}, analysis::NoiseFloorDbfs(measured)));
  exports::AddQuietStretches(report, measured, defaults);
  const plot::Timeline timeline = plot::TimelineOf(inputs, defaults, measured, sources, report);
  const plot::FrameWindow whole{0, static_cast<int64_t>(sources.size())};
  output::OutputFile(plot_path, {}).Write([&](output::OutputStream& out) {
    plot::DrawTimeline(timeline, whole, out, plot::PictureFormat::kPng);
  });

  // Printed last, so an exception from either write leaves no line claiming that the files exist.
  output::WriteToStandardOutput("wrote " + video_path + " and " + plot_path + "\n\n" + exports::FormatText(report));
}

}  // namespace cli::app
