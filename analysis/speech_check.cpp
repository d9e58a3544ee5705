#include "analysis/speech_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cli::analysis {
namespace {

double MedianDbfs(std::vector<double> amplitude) {
  const auto middle = amplitude.begin() + static_cast<std::ptrdiff_t>(amplitude.size() / 2);
  std::nth_element(amplitude.begin(), middle, amplitude.end());
  return *middle > 0 ? 20 * std::log10(*middle) : -INFINITY;
}

}  // namespace

std::string InSpeechWarning(const ControlLevels& measured, const Threshold& threshold, int pause_frames) {
  // The loud frames, and the quiet runs longer than a pause (each ended by a
  // loud frame or the control's end); frame 0 stands as loud, as in the filter.
  std::vector<std::vector<double>> pauses;
  std::vector<double> loud, run;
  auto end_run = [&] {
    if (static_cast<int>(run.size()) > pause_frames) pauses.push_back(run);
    run.clear();
  };
  for (size_t n = 1; n < measured.levels.size() && n < measured.amplitude.size(); ++n) {
    if (measured.levels[n] < 0 || measured.amplitude[n] < 0) continue;
    if (measured.levels[n] <= threshold.plevel) {
      run.push_back(measured.amplitude[n]);
      continue;
    }
    end_run();
    loud.push_back(measured.amplitude[n]);
  }
  end_run();
  if (loud.empty() || pauses.empty()) return "";
  const double speech_dbfs = MedianDbfs(loud);
  int between_words = 0;
  // Room noise, where measured: a pause at it is a real one however near the voice it lies.
  const double room = std::isnan(threshold.noise_floor_dbfs) ? -INFINITY : threshold.noise_floor_dbfs;
  for (const std::vector<double>& pause : pauses) {
    const double pause_dbfs = MedianDbfs(pause);
    if (pause_dbfs >= speech_dbfs - kBetweenWordsDb && pause_dbfs >= room + kAutoMarginDb) ++between_words;
  }
  const int switches = static_cast<int>(pauses.size());
  const bool near_speech = threshold.dbfs() >= speech_dbfs - kSpeechMarginDb;
  const bool many_between = between_words >= 2 && 4 * between_words >= switches;
  if (!near_speech && !many_between) return "";
  char text[256];
  const std::string count = std::to_string(between_words) + " of " + std::to_string(switches) +
                            (switches == 1 ? " switch falls" : " switches fall") + " between words";
  if (near_speech)
    std::snprintf(text, sizeof text, "the threshold %s is within %g dB of the speech's level (%s); %s",
                  FormatDbfs(threshold.dbfs()).c_str(), kSpeechMarginDb, FormatDbfs(speech_dbfs).c_str(),
                  count.c_str());
  else
    std::snprintf(text, sizeof text,
                  "%s (pauses within %g dB of the speech's level, %s): the threshold %s sits inside the speech",
                  count.c_str(), kBetweenWordsDb, FormatDbfs(speech_dbfs).c_str(),
                  FormatDbfs(threshold.dbfs()).c_str());
  // Halfway between the room's noise and the voice, in dB; or 20 dB under the voice.
  const double floor = threshold.noise_floor_dbfs;
  const double between = std::isfinite(floor) && floor < speech_dbfs ? (floor + speech_dbfs) / 2 : speech_dbfs - 20;
  std::string warning = text;
  warning += "; try ";
  if (threshold.choice.kind != ThresholdChoice::Kind::kAuto) warning += "--threshold auto or ";
  char suggested[32];
  std::snprintf(suggested, sizeof suggested, "--threshold %.0fdB", std::round(between));
  return warning + suggested;
}

}  // namespace cli::analysis
