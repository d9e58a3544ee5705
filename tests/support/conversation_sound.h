// Conversations spoken by espeak-ng for the speaker tests: two or three
// people with their own voices taking turns, each recorded in their own
// microphone and, 12 dB lower, in everyone else's, over the room's noise,
// with short replies by a listener and one stretch of two talking at once.
// What was said where is known, so a camera plan can be scored against it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Someone talking, in seconds from the start; speaker -1 for several.
struct SpokenSpan {
  int speaker = -1;
  double start = 0, end = 0;
};

struct ConversationSound {
  int speakers = 0;
  double seconds = 0;
  // Each person's microphone: a 48 kHz mono 16-bit WAV.
  std::vector<std::string> microphones;
  // Every microphone as a channel of one WAV, as a multitrack recorder
  // writes them; "" unless asked for.
  std::string multitrack;
  // Who talks, in order: each turn from its first word to its last, the
  // pauses between its sentences inside it.
  std::vector<SpokenSpan> turns;
  std::vector<SpokenSpan> replies;  // "mm-hm", "yeah", "right": each under 0.7 s, over another's turn
  SpokenSpan crosstalk;             // 3 s of two talking at once, where a turn starts before the last ends
};

// Writes a conversation of `speakers` (2 or 3) people into `folder` (its
// speech made there once and kept): the same files on every run, about 70 s
// for two and 80 s for three. Throws std::runtime_error where espeak-ng
// cannot speak.
ConversationSound WriteConversation(const std::string& folder, int speakers, bool multitrack = false);

// A WAV's level at each frame of `fps` as the speaker plan takes it: the
// RMS of the frame's samples of `channel` in dBFS (-140 for digital silence).
std::vector<float> WavFrameLevels(const std::string& path, double fps, int channel = 0);

// The share of the speech time where the camera of the person talking is
// on (cameras[f] at output frame f of `fps`): the turns' time, less the
// first 0.5 s after each turn starts and the crosstalk with the 0.5 s
// after it.
double TalkerOnScreenShare(const ConversationSound& conversation, const std::vector<int>& cameras, double fps);

}  // namespace testing_support
