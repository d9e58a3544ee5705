#include "speakers/speaker_plan.h"

namespace cli::speakers {

const char* ReasonName(ShotReason reason) {
  switch (reason) {
    case ShotReason::kFirstSpeaker: return "first speaker";
    case ShotReason::kSpeaks: return "speaks";
    case ShotReason::kCrosstalk: return "crosstalk";
    case ShotReason::kSilence: return "silence";
  }
  return "";
}

const char* ReasonName(HeldReason reason) {
  switch (reason) {
    case HeldReason::kShortReply: return "short reply";
    case HeldReason::kMinShot: return "min-shot";
    case HeldReason::kCrosstalk: return "crosstalk";
  }
  return "";
}

}  // namespace cli::speakers

namespace cli::speakers {

// Until the plan is worked out from the levels: the first camera throughout.
SpeakerPlan PlanSpeakers(const std::vector<std::vector<float>>& levels, double, const SpeakerRules&, bool) {
  SpeakerPlan plan;
  const int frames = levels.empty() ? 0 : static_cast<int>(levels[0].size());
  plan.cameras.assign(static_cast<size_t>(frames), 0);
  if (frames > 0) plan.shots.push_back({0, frames - 1, 0, -1, ShotReason::kFirstSpeaker});
  for (const std::vector<float>& microphone : levels) plan.talking.emplace_back(microphone.size(), false);
  plan.floor_db.assign(levels.size(), kNoSoundDb);
  plan.speech_db.assign(levels.size(), kNoSoundDb);
  return plan;
}

}  // namespace cli::speakers
