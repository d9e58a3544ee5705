// How the lines said while the inputs are opened name them, and where they
// go: two cameras' own words by default; a conversation, which opens the
// same files in several pairs, names each by its file and says each line once.
#pragma once

#include <memory>
#include <string>

#include "common/warnings.h"

namespace cli::timeline {

struct InputNames {
  std::string clip1 = "clip1", clip2 = "clip2", control = "the control";
  // The options that place clip2 and the control by hand, as the advice
  // offers them ("give --offset2 3.2 or --sync"); "" where there are none.
  std::string offset2 = "--offset2", offset_control = "--offset-control";
  // The control as the line of its channels starts ("control: channel 1 of
  // 2"), and the option that chose them, as that line names it.
  std::string control_label = "control", control_channel = "--control-channel";
  // The lines that say where clip2 and the control were placed (by their
  // stamps, by --sync) are the caller's to say.
  bool placements_told = false;
  // The lines on the cameras' pictures (CameraMismatches) name clip1 by its
  // path, and clip2 by the path they start with.
  bool cameras_by_paths = false;
  // Where set, each note is said once among every opening that shares it.
  std::shared_ptr<common::SaidOnce> said;

  // "varnello: LINE" on standard error, once where `said` is set.
  void Say(const std::string& line) const;
  // "give --offset2 3.2 or --sync" for clip2 (or the control's option), "give --sync" where none places it.
  std::string Give(bool clip2, const std::string& seconds) const;
};

}  // namespace cli::timeline
