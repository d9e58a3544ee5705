// The script function called on the inputs, with the command's tuning.
#pragma once

#include <optional>
#include <string>

#include "frameserver/host_environment.h"

namespace cli::analysis {

// Passed to the function only when given, so that its own defaults and
// messages hold.
struct Tuning {
  std::optional<double> psec;
  std::optional<int> plevel;
  std::optional<int> switchat;
};

// Calls Varnello. Its error is thrown as it raised it, with a hint on a line
// of its own where --trim or --scale would help (a std::runtime_error), and
// for clips of different lengths `sound_options` where the sound lines them
// up otherwise ("--offset2 3.2 or --sync", see timeline::Inputs::sound_options).
PClip CallVarnello(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2, const PClip& control,
                   const Tuning& tuning, const std::string& sound_options = "");

// "psec 2, plevel 2 (-36.1 dBFS), switchat 5", with the defaults where not given.
std::string DescribeTuning(const Tuning& tuning);

}  // namespace cli::analysis
