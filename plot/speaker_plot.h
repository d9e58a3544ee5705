// The conversation's picture: a lane for each microphone with its level over
// time, its noise floor and the line above which it hears a voice, shaded
// where its person talks and marked where a turn made no cut (a short reply,
// the shot too young, crosstalk); below them the camera on screen, one
// colour per camera and the wide camera's its own, with every cut marked. A
// window of the conversation is drawn in detail; where it is not the whole,
// the cameras of the whole sit above it with the window marked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/timeline_plot.h"
#include "speakers/speaker_report.h"

namespace cli::plot {

// The colour that shows `camera` (as SpeakerShot::camera) of a conversation
// of `speakers` people: the person's own, and the wide camera's (camera ==
// speakers) a grey none of theirs is. Their talking is shaded in it too.
unsigned CameraColour(int camera, int speakers);

// The colour that marks a turn held for `reason`, along the top of its person's lane.
unsigned HeldColour(speakers::HeldReason reason);

// The picture's height for `microphones` lanes, with or without the
// overview of the whole above the window; it is 1600 pixels wide.
double SpeakerPlotHeight(size_t microphones, bool overview);

// Writes the picture of the conversation `report` describes into `out`:
// `levels[m][f]` microphone m's level at frame f in dBFS
// (speakers::kNoSoundDb where it has none); `window` by default as WindowOf
// chooses it, without --from or --to. Throws std::runtime_error naming `out`
// when writing fails.
void DrawConversation(const speakers::SpeakerReport& report, const std::vector<std::vector<float>>& levels,
                      const std::string& title, const std::optional<FrameWindow>& window, output::OutputStream& out,
                      PictureFormat format);

}  // namespace cli::plot
