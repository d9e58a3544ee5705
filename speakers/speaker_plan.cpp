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
