// What a conversation's cut is, as text and JSON: the rules it was made
// by, each microphone's floor, speech level and share of the talking, every
// shot with its camera, speaker and why, and the turns that made no cut.
// Also the plan as the two-camera report has it, for the editors' exports.
#pragma once

#include <string>
#include <vector>

#include "export/switch_report.h"
#include "speakers/speaker_plan.h"

namespace cli::speakers {

struct SpeakerReport {
  SpeakerPlan plan;
  // The speakers' cameras' files in their order, then the wide camera's
  // where `wide` is set: SpeakerShot::camera indexes them.
  std::vector<std::string> cameras;
  bool wide = false;
  std::vector<std::string> microphones;  // PlacedMicrophone::name, one for each speaker
  SpeakerRules rules;
  unsigned fps_numerator = 25;
  unsigned fps_denominator = 1;
  std::vector<std::string> placements;  // Conversation::placements
};

// Every rule with its value, by its option's name: "voice 10, hysteresis 4,
// bleed 10, short-reply 0.7, cut-lag 0.3, crosstalk 1.5, wide-silence 5, min-shot 1".
std::string DescribeRules(const SpeakerRules& rules);

// The output's frames where the camera on screen changes, frame 0 never one.
std::vector<int> CutPoints(const SpeakerPlan& plan);

// The text report: the settings line, what placed each input, a line per
// microphone, the table of shots, the held turns, and the count line; its
// file names with their control characters escaped visibly.
std::string FormatSpeakerText(const SpeakerReport& report);
std::string FormatSpeakerJson(const SpeakerReport& report);

// The plan as the editors' exports take it: a segment for each stretch of
// one camera, its source the camera's index + 1, the cuts as the switch
// points; clip1 and clip2 the first two cameras.
exports::SwitchReport SwitchReportOf(const SpeakerReport& report);

}  // namespace cli::speakers
