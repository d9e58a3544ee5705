#include "speakers/speaker_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "speakers/own_voice.h"
#include "speakers/turns.h"
#include "speakers/voice_activity.h"

namespace cli::speakers {

const char* ReasonName(ShotReason reason) {
  switch (reason) {
    case ShotReason::kFirstSpeaker: return "first speaker";
    case ShotReason::kSpeaks: return "speaks";
    case ShotReason::kCrosstalk: return "crosstalk";
    case ShotReason::kSilence: return "silence";
    case ShotReason::kNoPicture: return "no picture";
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

namespace {

// Speech's short gaps between syllables and words, bridged so that a
// sentence is one stretch of talking; and the shortest sound that is
// talking at all (shorter: a click, a breath).
constexpr double kWordGapSeconds = 0.4;
constexpr double kShortestTalkSeconds = 0.1;

int Frames(double seconds, double fps) {
  const double frames = std::round(std::max(0.0, seconds) * fps);
  return frames > 1e9 ? 1000000000 : static_cast<int>(frames);
}

// Whether the microphones' levels are of different lengths.
bool Uneven(const std::vector<std::vector<float>>& levels) {
  for (const auto& l : levels)
    if (l.size() != levels[0].size()) return true;
  return false;
}

// Every microphone as long as the output (the longest), the frames it lacks
// without sound.
std::vector<std::vector<float>> Padded(const std::vector<std::vector<float>>& levels) {
  size_t frames = 0;
  for (const auto& l : levels) frames = std::max(frames, l.size());
  std::vector<std::vector<float>> padded = levels;
  for (auto& l : padded) l.resize(frames, kNoSoundDb);
  return padded;
}

// Why each turn whose camera was not on screen made no cut: a short reply;
// a turn whose camera was wanted but not shown, by the shortest shot; or one
// that never talked alone, over another.
std::vector<HeldTurn> HeldTurns(const std::vector<Turn>& turns, const std::vector<WantedCamera>& wanted,
                                const std::vector<int>& cameras) {
  std::vector<HeldTurn> held;
  for (const Turn& t : turns) {
    bool shown = false, asked = false;
    for (int f = t.first_frame; f <= t.last_frame && !shown; ++f) {
      shown = cameras[static_cast<size_t>(f)] == t.speaker;
      asked = asked || wanted[static_cast<size_t>(f)].camera == t.speaker;
    }
    if (shown) continue;  // on screen already: nothing to hold
    HeldTurn h{t.first_frame, t.last_frame, t.speaker, HeldReason::kShortReply};
    if (!t.short_reply) h.reason = asked ? HeldReason::kMinShot : HeldReason::kCrosstalk;
    held.push_back(h);
  }
  return held;
}

}  // namespace

SpeakerPlan PlanSpeakers(const std::vector<std::vector<float>>& levels, double fps, const SpeakerRules& rules,
                         bool wide) {
  if (!(fps > 0)) throw std::invalid_argument("varnello: the output's frame rate must be above 0");
  // Copied only where a microphone is shorter than the others.
  std::vector<std::vector<float>> evened;
  if (Uneven(levels)) evened = Padded(levels);
  const std::vector<std::vector<float>>& padded = evened.empty() ? levels : evened;
  const size_t mics = padded.size(), frames = mics ? padded[0].size() : 0;
  SpeakerPlan plan;
  std::vector<std::vector<bool>> heard(mics);
  for (size_t m = 0; m < mics; ++m) {
    plan.floor_db.push_back(NoiseFloor(padded[m]));
    heard[m] = HeardVoice(padded[m], plan.floor_db[m], rules.voice_db, rules.hysteresis_db);
  }
  OwnVoices voices = FindOwnVoices(padded, heard, plan.floor_db, rules.bleed_db);
  heard.clear();
  plan.speech_db = std::move(voices.speech_db);
  plan.talking = std::move(voices.talking);
  for (auto& talking : plan.talking) {
    BridgeGaps(talking, Frames(kWordGapSeconds, fps));
    DropBlips(talking, Frames(kShortestTalkSeconds, fps));
  }
  if (frames == 0) return plan;

  const std::vector<Turn> turns = FindTurns(plan.talking, Frames(rules.short_reply, fps));
  const int wide_camera = static_cast<int>(mics);
  FrameRules frame_rules;
  frame_rules.cut_lag = Frames(rules.cut_lag, fps);
  frame_rules.crosstalk = std::max(1, Frames(rules.crosstalk, fps));
  frame_rules.wide_silence = Frames(rules.wide_silence, fps);
  const std::vector<WantedCamera> wanted =
      WantedCameras(turns, static_cast<int>(frames), wide_camera, wide, frame_rules);

  // The first shot: the wide camera where the silence before the first talk
  // asks for it, else the first person who talks (camera 0 where nobody does).
  SpeakerShot shot;
  shot.reason = ShotReason::kFirstSpeaker;
  if (wanted[0].camera != WantedCamera::kHold) {
    shot.camera = wanted[0].camera, shot.speaker = wanted[0].speaker, shot.reason = wanted[0].reason;
  } else {
    const auto first = std::find_if(turns.begin(), turns.end(), [](const Turn& t) { return !t.short_reply; });
    if (first != turns.end()) shot.camera = shot.speaker = first->speaker;
  }
  // A cut waits until the shot on screen is --min-shot old, and is made then
  // if it is still wanted.
  const int min_shot = std::max(1, Frames(rules.min_shot, fps));
  plan.cameras.assign(frames, shot.camera);
  for (size_t f = 1; f < frames; ++f) {
    const WantedCamera& w = wanted[f];
    if (w.camera != WantedCamera::kHold && w.camera != shot.camera &&
        static_cast<int>(f) - shot.first_frame >= min_shot) {
      shot.last_frame = static_cast<int>(f) - 1;
      plan.shots.push_back(shot);
      shot = {static_cast<int>(f), 0, w.camera, w.speaker, w.reason};
    }
    plan.cameras[f] = shot.camera;
  }
  shot.last_frame = static_cast<int>(frames) - 1;
  plan.shots.push_back(shot);
  plan.held = HeldTurns(turns, wanted, plan.cameras);
  return plan;
}

}  // namespace cli::speakers
