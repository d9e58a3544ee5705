// Who is talking, from every person's microphone together, and the camera
// the output shows at each frame: the person's who talks, the wide camera's
// where several talk at once for long (or nobody does for long), and
// otherwise the shot on screen held, through silence, short replies and the
// shortest shot. Pure: each microphone's frame levels in, the plan out; it
// is decided before a picture is decoded.
#pragma once

#include <string>
#include <vector>

namespace cli::speakers {

// Each has a default that works on an ordinary conversation, and an option.
struct SpeakerRules {
  // --voice DB: a microphone hears a voice where its level is this far above
  // its own noise floor.
  double voice_db = 10;
  // --hysteresis DB: a voice heard stays heard until the level falls this
  // much below where it started being heard.
  double hysteresis_db = 4;
  // --bleed DB: a voice this far or more under the loudest one heard at the
  // same moment (each microphone against its own speech level) is another
  // person's voice heard across the room, not this person talking. Voices
  // differ: one heard 12 dB under in another's microphone can read 8-10 dB
  // under there against that microphone's own speech.
  double bleed_db = 6;
  // --short-reply SECONDS: a person talking less long than this ("mm-hm")
  // makes no cut.
  double short_reply = 0.7;
  // --cut-lag SECONDS: how long after a new speaker starts the cut comes.
  double cut_lag = 0.3;
  // --crosstalk SECONDS: several talking at once this long goes to the wide
  // camera; without one the shot on screen holds.
  double crosstalk = 1.5;
  // --wide-silence SECONDS: nobody talking this long goes to the wide
  // camera; 0: silence always holds.
  double wide_silence = 5;
  // --min-shot SECONDS: no shot shorter than this, but the last.
  double min_shot = 1;
};

// Why a shot is on screen.
enum class ShotReason {
  kFirstSpeaker,  // the first person who talks, from the start
  kSpeaks,        // its person started talking
  kCrosstalk,     // several talk at once: the wide camera
  kSilence,       // nobody talks: the wide camera
  kNoPicture,     // the camera the plan asked for has no picture here (CoverPlan)
};
// "first speaker", "speaks", "crosstalk", "silence", "no picture".
const char* ReasonName(ShotReason reason);

struct SpeakerShot {
  int first_frame = 0, last_frame = 0;  // inclusive
  // 0..speakers-1: that person's camera; `speakers`: the wide camera.
  int camera = 0;
  int speaker = -1;  // who talks as it starts; -1 for several or nobody
  ShotReason reason = ShotReason::kFirstSpeaker;
};

// Why a person's talking made no cut.
enum class HeldReason {
  kShortReply,  // shorter than --short-reply
  kMinShot,     // the shot on screen is younger than --min-shot
  kCrosstalk,   // talking over another, with no wide camera or shorter than --crosstalk
};
// "short reply", "min-shot", "crosstalk".
const char* ReasonName(HeldReason reason);

struct HeldTurn {
  int first_frame = 0, last_frame = 0;  // inclusive: the talking that made no cut
  int speaker = 0;
  HeldReason reason = HeldReason::kShortReply;
};

struct SpeakerPlan {
  std::vector<int> cameras;        // per output frame, as SpeakerShot::camera
  std::vector<SpeakerShot> shots;  // in order, covering every frame once
  // Per microphone, per frame: its person talking (another's voice heard in
  // it left out).
  std::vector<std::vector<bool>> talking;
  // Per microphone, in dBFS: its noise floor, and the level of its person's
  // speech that the bleed rule measures it against.
  std::vector<double> floor_db, speech_db;
  std::vector<HeldTurn> held;  // in frame order
};

// Below any level a microphone measures: where it has no sound.
inline constexpr float kNoSoundDb = -200;

// levels[m][f]: microphone m's level at output frame f, in dBFS (the RMS of
// the frame's samples; kNoSoundDb where it has none), every microphone as
// long as the output (a shorter one is taken as without sound after its
// end); `fps` the output's rate; `wide`: a wide camera is given. The first
// shot is the first speaker's, from frame 0; with a wide camera, the wide
// one where the first talk comes more than --wide-silence in (kSilence).
// Where nobody talks at all: camera 0, or the wide camera by the same rule.
// Throws std::invalid_argument for a rate that is not above 0.
SpeakerPlan PlanSpeakers(const std::vector<std::vector<float>>& levels, double fps, const SpeakerRules& rules,
                         bool wide);

}  // namespace cli::speakers
