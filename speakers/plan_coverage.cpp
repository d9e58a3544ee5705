#include "speakers/plan_coverage.h"

#include <cstddef>

namespace cli::speakers {
namespace {

bool Covers(const std::vector<std::vector<bool>>& covered, int camera, size_t frame) {
  if (camera < 0 || static_cast<size_t>(camera) >= covered.size()) return false;
  const std::vector<bool>& own = covered[static_cast<size_t>(camera)];
  return own.empty() || (frame < own.size() && own[frame]);
}

}  // namespace

void CoverPlan(SpeakerPlan& plan, const std::vector<std::vector<bool>>& covered, int wide) {
  const size_t frames = plan.cameras.size();
  std::vector<bool> replaced(frames, false);
  bool any = false;
  for (size_t f = 0; f < frames; ++f) {
    if (Covers(covered, plan.cameras[f], f)) continue;
    int instead = -1;
    if (Covers(covered, wide, f))
      instead = wide;
    else
      for (int camera = 0; camera < static_cast<int>(covered.size()) && instead < 0; ++camera)
        if (Covers(covered, camera, f)) instead = camera;
    if (instead < 0) continue;
    plan.cameras[f] = instead;
    replaced[f] = any = true;
  }
  if (!any) return;
  // The shot each frame belonged to gives the reason and speaker of the
  // stretches it still shows.
  std::vector<const SpeakerShot*> owner(frames, nullptr);
  for (const SpeakerShot& shot : plan.shots)
    for (int f = shot.first_frame; f <= shot.last_frame && f >= 0 && static_cast<size_t>(f) < frames; ++f)
      owner[static_cast<size_t>(f)] = &shot;
  // A shot for each run of one camera, its reason and speaker its first
  // frame's: the shot it had, or no picture where it was replaced.
  std::vector<SpeakerShot> shots;
  for (size_t f = 0; f < frames; ++f) {
    if (f > 0 && plan.cameras[f] == plan.cameras[f - 1]) {
      shots.back().last_frame = static_cast<int>(f);
      continue;
    }
    SpeakerShot shot;
    shot.first_frame = shot.last_frame = static_cast<int>(f);
    shot.camera = plan.cameras[f];
    if (replaced[f] || !owner[f]) {
      shot.reason = ShotReason::kNoPicture;
      shot.speaker = -1;
    } else {
      shot.reason = owner[f]->reason;
      shot.speaker = owner[f]->speaker;
    }
    shots.push_back(shot);
  }
  plan.shots = std::move(shots);
}

}  // namespace cli::speakers
