#include "analysis/shot_plan.h"

#include <cmath>

namespace cli::analysis {
namespace {

int Other(int camera) { return camera == 1 ? 2 : 1; }

bool Has(const ShotInputs& inputs, int camera, size_t n) {
  const std::vector<bool>& covered = inputs.covered[camera - 1];
  return covered.empty() || (n < covered.size() && covered[n]);
}

// The camera the filter chose at each frame: its source, or, where it handed
// out black, the camera without a picture there (the one before where both lack one).
std::vector<int> FilterChoices(const ShotInputs& inputs) {
  std::vector<int> choices(inputs.sources.size(), 1);
  int previous = 1;
  for (size_t n = 0; n < inputs.sources.size(); ++n) {
    int choice = inputs.sources[n];
    if (choice != 1 && choice != 2) {
      const bool has1 = Has(inputs, 1, n), has2 = Has(inputs, 2, n);
      choice = has1 == has2 ? previous : has1 ? 2 : 1;
    }
    choices[n] = previous = choice;
  }
  return choices;
}

// The first frame louder than the threshold; the frame count where none is.
size_t FirstLoudFrame(const ShotInputs& inputs) {
  if (inputs.levels.empty()) return 0;
  for (size_t n = 0; n < inputs.levels.size(); ++n)
    if (inputs.levels[n] > inputs.plevel) return n;
  return inputs.sources.size();
}

}  // namespace

const char* ReasonName(PassedOverReason reason) {
  switch (reason) {
    case PassedOverReason::kMinShot: return "min-shot";
    case PassedOverReason::kLeadIn: return "lead-in";
    case PassedOverReason::kNoPicture: return "no picture";
  }
  return "";
}

ShotPlan PlanShots(const ShotInputs& inputs, const ShotRules& rules) {
  const std::vector<int> choices = FilterChoices(inputs);
  const size_t first_loud = FirstLoudFrame(inputs);
  ShotPlan plan;
  plan.sources.resize(choices.size());
  plan.cameras.resize(choices.size());
  int on = choices.empty() ? 1 : choices[0];  // the camera on: shown wherever it has a picture
  size_t shot_start = 0;                      // where the shot on screen started
  for (size_t n = 0; n < choices.size(); ++n) {
    if (n > 0 && choices[n] != choices[n - 1]) {
      // One of the filter's switches: taken from the camera on, to the other.
      const int frame = static_cast<int>(n);
      if (n < first_loud)
        plan.passed_over.push_back({frame, PassedOverReason::kLeadIn});
      else if (rules.min_shot_frames > 0 && n - shot_start < static_cast<size_t>(rules.min_shot_frames))
        plan.passed_over.push_back({frame, PassedOverReason::kMinShot});
      else if (Has(inputs, on, n) && !Has(inputs, Other(on), n))
        plan.passed_over.push_back({frame, PassedOverReason::kNoPicture});
      else
        on = Other(on);
    }
    // The camera on has no picture: the other is, where it has one.
    if (!Has(inputs, on, n) && Has(inputs, Other(on), n)) on = Other(on);
    const int shown = Has(inputs, on, n) ? on : 0;
    if (n == 0 || shown != plan.sources[n - 1]) shot_start = n;
    plan.sources[n] = shown;
    plan.cameras[n] = on;
  }
  return plan;
}

int ShotFrames(double seconds, unsigned fps_num, unsigned fps_den) {
  if (!(seconds > 0) || fps_den == 0) return 0;
  return static_cast<int>(std::llround(seconds * fps_num / fps_den));
}

}  // namespace cli::analysis
