#include "analysis/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "analysis/progress_clip.h"
#include "analysis/speech_check.h"
#include "common/interrupt.h"
#include "filter/filter_sizes.h"
#include "filter/script_function.h"
#include "frameserver/frames.h"
#include "generated/synthetic_clip.h"

namespace cli::analysis {
namespace {

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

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
  // What auto picked, and the gain a threshold in dBFS is met at.
  if (choice.kind == ThresholdChoice::Kind::kAuto || threshold.gained())
    std::fprintf(stderr, "varnello: threshold: %s (%s)\n", threshold.Describe().c_str(),
                 NoiseFloorText(threshold.noise_floor_dbfs).c_str());
  for (const std::string& warning : threshold.warnings) std::fprintf(stderr, "varnello: warning: %s\n", warning.c_str());
  return threshold;
}

Tuning WithThreshold(Tuning tuning, const Threshold& threshold) {
  if (threshold.given()) tuning.plevel = threshold.plevel;
  return tuning;
}

std::string DescribeSettings(const Tuning& tuning, const Threshold& threshold) {
  if (!threshold.gained()) return DescribeTuning(tuning);
  return "psec " + Printed("%g", tuning.psec.value_or(varnello::kDefaultPsec)) + ", " + threshold.Level() +
         ", switchat " + std::to_string(tuning.switchat.value_or(varnello::kDefaultSwitchat));
}

namespace {

// A camera stood in by a clip of its description whose frames only say where
// they came from, its pictures described as `pictures` are (clip1's): the
// filter takes cameras of one size and pixel type, which only a render that
// shows them needs. Its length stays its own.
PClip StandIn(const PClip& camera, int source, const VideoInfo& pictures) {
  VideoInfo vi = camera->GetVideoInfo();
  vi.width = pictures.width;
  vi.height = pictures.height;
  vi.pixel_type = pictures.pixel_type;
  auto* stand_in = new generated::SyntheticClip(vi, source);
  stand_in->hand_out_one_frame();  // only the source of each frame matters: one frame will do
  return PClip(stand_in);
}

}  // namespace

FilterPass RunFilterOnce(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2,
                         const PClip& control, const Tuning& tuning, bool show_progress, ControlLevels* measured,
                         const std::string& sound_options, double gain) {
  MeasuringClip* measuring = measured ? new MeasuringClip(control, gain) : nullptr;
  PClip measured_control(measuring ? PClip(measuring) : Gained(control, gain));
  auto* counted = new ProgressClip(measured_control, show_progress);
  PClip counted_control(counted);
  FilterPass pass;
  pass.filter = CallVarnello(env, clip1, clip2, counted_control, tuning, sound_options);
  const int frames = pass.filter->GetVideoInfo().num_frames;
  pass.sources.resize(static_cast<size_t>(std::max(frames, 0)));
  pass.frames.resize(pass.sources.size());
  for (int n = 0; n < frames; ++n) {
    const PVideoFrame frame = pass.filter->GetFrame(n, &env);  // the first runs the scan
    pass.sources[static_cast<size_t>(n)] = frame->tag().source;
    pass.frames[static_cast<size_t>(n)] = frame->tag().number;
    if (n == 0) counted->Done();
  }
  if (measuring) *measured = measuring->measured();
  return pass;
}

Analysis AnalyseOver(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2, const PClip& control,
                     const Tuning& tuning, const ThresholdChoice& choice, bool show_progress,
                     const std::string& sound_options) {
  Analysis analysis;
  FilterPass pass;
  // The plevel and gain are known without the floor, except auto's: it is
  // measured first, and the scan measures the levels again, at the gain.
  // The warnings wait for the scan's levels.
  double floor = std::numeric_limits<double>::quiet_NaN();
  if (choice.kind == ThresholdChoice::Kind::kAuto) floor = NoiseFloorDbfs(MeasureControl(control, &env, show_progress));
  const Threshold known = ResolveThreshold(choice, floor);
  analysis.tuning = WithThreshold(tuning, known);
  pass = RunFilterOnce(env, clip1, clip2, control, analysis.tuning, show_progress, &analysis.measured, sound_options,
                       known.gain());
  analysis.threshold = ThresholdFor(choice, &analysis.measured);
  const varnello::FilterSizes sizes = varnello::DeriveFilterSizes(
      clip1->GetVideoInfo(), control->GetVideoInfo(), static_cast<float>(tuning.psec.value_or(varnello::kDefaultPsec)));
  const std::string in_speech = InSpeechWarning(analysis.measured, analysis.threshold, sizes.pause_frames);
  if (!in_speech.empty()) {
    std::fprintf(stderr, "varnello: warning: %s\n", in_speech.c_str());
    analysis.threshold.warnings.push_back(in_speech);
  }
  analysis.filter = pass.filter;
  analysis.sources = std::move(pass.sources);
  analysis.frames = std::move(pass.frames);
  return analysis;
}

Analysis Analyse(frameserver::ScriptEnvironment& env, const timeline::Inputs& inputs, const Tuning& tuning,
                 const ThresholdChoice& choice, bool show_progress) {
  const VideoInfo& pictures = inputs.clip1->GetVideoInfo();
  return AnalyseOver(env, StandIn(inputs.clip1, 1, pictures), StandIn(inputs.clip2, 2, pictures), inputs.control,
                     tuning, choice, show_progress, inputs.sound_options);
}

}  // namespace cli::analysis
