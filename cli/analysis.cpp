#include "cli/analysis.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "cli/interrupt.h"
#include "cli/progress_clip.h"
#include "filter/frame_level.h"
#include "frameserver/frames.h"
#include "frameserver/synthetic_clip.h"

namespace cli {

Threshold ThresholdFor(const ThresholdChoice& choice) {
  Threshold threshold = ResolveThreshold(choice);
  for (const std::string& warning : threshold.warnings) std::fprintf(stderr, "varnello: warning: %s\n", warning.c_str());
  return threshold;
}

// Without a given threshold, plevel stays as the caller set it, possibly unset.
Tuning WithThreshold(Tuning tuning, const Threshold& threshold) {
  if (threshold.given()) tuning.plevel = threshold.plevel;
  return tuning;
}

std::vector<int> SourcesPerFrame(frameserver::ScriptEnvironment& env, const Inputs& inputs, const Tuning& tuning,
                                 bool show_progress) {
  auto* stand_in1 = new frameserver::SyntheticClip(inputs.clip1->GetVideoInfo(), 1);
  auto* stand_in2 = new frameserver::SyntheticClip(inputs.clip2->GetVideoInfo(), 2);
  // Only the source of each frame matters: one frame each will do.
  stand_in1->hand_out_one_frame();
  stand_in2->hand_out_one_frame();
  PClip clip1(stand_in1), clip2(stand_in2);
  // The raw pointer is kept for the call to Done; counted_control owns the object and keeps it
  // alive until the function returns.
  auto* control = new ProgressClip(inputs.control, show_progress);
  PClip counted_control(control);
  PClip filter = CallVarnello(env, clip1, clip2, counted_control, tuning);
  const int frames = filter->GetVideoInfo().num_frames;
  // A negative frame count would turn into a huge size, so it is taken as 0.
  std::vector<int> sources(static_cast<size_t>(std::max(frames, 0)));
  for (int n = 0; n < frames; ++n) {
    sources[static_cast<size_t>(n)] = filter->GetFrame(n, &env)->tag().source;  // the first runs the scan
    if (n == 0) control->Done();
  }
  return sources;
}

std::vector<int> MeasureFrameLevels(const PClip& control, IScriptEnvironment* env) {
  const VideoInfo& vi = control->GetVideoInfo();
  const varnello::FrameLevelFn level = varnello::FrameLevelFor(vi.sample_type);
  const int samples_per_frame = static_cast<int>(vi.AudioSamplesFromFrames(1));
  if (!level || samples_per_frame < 1) throw std::runtime_error("the control audio cannot be measured");
  // Frame 0 keeps its -1, since the loop starts at frame 1.
  std::vector<int> levels(static_cast<size_t>(std::max(vi.num_frames, 0)), -1);
  std::unique_ptr<uint8_t[]> window(
      new uint8_t[static_cast<size_t>(samples_per_frame) * vi.BytesPerChannelSample() * vi.nchannels]);
  for (int i = 1; i < vi.num_frames; ++i) {
    ThrowIfInterrupted();
    // The start is worked out from the frame number, not by adding up window lengths, so rounding
    // does not build up. At 48000 Hz and 30000/1001 fps a window is 1601 samples, yet frame 5
    // starts at sample 8008, not 8005.
    control->GetAudio(window.get(), vi.AudioSamplesFromFrames(i), samples_per_frame, env);
    levels[static_cast<size_t>(i)] = level(window.get(), samples_per_frame);
  }
  return levels;
}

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

Timeline TimelineOf(IScriptEnvironment* env, const Inputs& inputs, const std::vector<int>& sources,
                    const SwitchReport& report, const Tuning& tuning) {
  Timeline timeline;
  timeline.levels = MeasureFrameLevels(inputs.control, env);
  timeline.sources = sources;
  timeline.switch_points = report.switch_points;
  // An unset plevel is drawn at the default.
  timeline.plevel = tuning.plevel.value_or(kDefaultPlevel);
  timeline.fps_numerator = report.fps_numerator;
  timeline.fps_denominator = report.fps_denominator;
  namespace fs = std::filesystem;
  timeline.title = fs::path(report.clip1).filename().string() + " / " + fs::path(report.clip2).filename().string() +
                   "  —  " + report.settings;
  return timeline;
}

}  // namespace cli
