#include "analysis/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "analysis/progress_clip.h"
#include "common/interrupt.h"
#include "filter/filter_sizes.h"
#include "filter/script_function.h"
#include "frameserver/frames.h"
#include "generated/synthetic_clip.h"

namespace cli {

Threshold ThresholdFor(const ThresholdChoice& choice, const ControlLevels* measured) {
  Threshold threshold =
      ResolveThreshold(choice, measured ? NoiseFloorDbfs(*measured) : std::numeric_limits<double>::quiet_NaN());
  if (measured && !measured->levels.empty()) {
    // The loudest frame, on the filter's scale and in dBFS (frame 0 is never measured: -1).
    const int loudest_level = *std::max_element(measured->levels.begin(), measured->levels.end());
    const double loudest_amplitude = *std::max_element(measured->amplitude.begin(), measured->amplitude.end());
    if (loudest_level >= 0) {
      const double loudest_dbfs = loudest_amplitude > 0 ? 20 * std::log10(loudest_amplitude)
                                                        : -std::numeric_limits<double>::infinity();
      const std::string warning = NeverLoudWarning(threshold, loudest_level, loudest_dbfs);
      if (!warning.empty()) threshold.warnings.push_back(warning);
    }
  }
  if (choice.kind == ThresholdChoice::Kind::kAuto)
    std::fprintf(stderr, "varnello: threshold: %s (%s)\n", threshold.Describe().c_str(),
                 NoiseFloorText(threshold.noise_floor_dbfs).c_str());
  for (const std::string& warning : threshold.warnings) std::fprintf(stderr, "varnello: warning: %s\n", warning.c_str());
  return threshold;
}

Tuning WithThreshold(Tuning tuning, const Threshold& threshold) {
  if (threshold.given()) tuning.plevel = threshold.plevel;
  return tuning;
}

std::vector<int> SourcesPerFrame(frameserver::ScriptEnvironment& env, const Inputs& inputs, const Tuning& tuning,
                                 bool show_progress, ControlLevels* measured) {
  auto* stand_in1 = new generated::SyntheticClip(inputs.clip1->GetVideoInfo(), 1);
  auto* stand_in2 = new generated::SyntheticClip(inputs.clip2->GetVideoInfo(), 2);
  // Only the source of each frame matters: one frame each will do.
  stand_in1->hand_out_one_frame();
  stand_in2->hand_out_one_frame();
  PClip clip1(stand_in1), clip2(stand_in2);
  MeasuringClip* measuring = measured ? new MeasuringClip(inputs.control) : nullptr;
  PClip measured_control(measuring ? measuring : inputs.control.get());
  auto* control = new ProgressClip(measured_control, show_progress);
  PClip counted_control(control);
  PClip filter = CallVarnello(env, clip1, clip2, counted_control, tuning);
  const int frames = filter->GetVideoInfo().num_frames;
  std::vector<int> sources(static_cast<size_t>(std::max(frames, 0)));
  for (int n = 0; n < frames; ++n) {
    sources[static_cast<size_t>(n)] = filter->GetFrame(n, &env)->tag().source;  // the first runs the scan
    if (n == 0) control->Done();
  }
  if (measuring) *measured = measuring->measured();
  return sources;
}

Analysis Analyse(frameserver::ScriptEnvironment& env, const Inputs& inputs, const Tuning& tuning,
                 const ThresholdChoice& choice, bool show_progress) {
  Analysis analysis;
  if (choice.kind == ThresholdChoice::Kind::kAuto) {
    analysis.measured = MeasureControl(inputs.control, &env, show_progress);
    analysis.threshold = ThresholdFor(choice, &analysis.measured);
    analysis.tuning = WithThreshold(tuning, analysis.threshold);
    analysis.sources = SourcesPerFrame(env, inputs, analysis.tuning, show_progress);
    return analysis;
  }
  // Any other plevel is known without the floor; its warnings wait for it.
  analysis.tuning = WithThreshold(tuning, ResolveThreshold(choice, std::numeric_limits<double>::quiet_NaN()));
  analysis.sources = SourcesPerFrame(env, inputs, analysis.tuning, show_progress, &analysis.measured);
  analysis.threshold = ThresholdFor(choice, &analysis.measured);
  return analysis;
}

}  // namespace cli
