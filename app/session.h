// What every subcommand starts with: the module loaded into the host and
// the input files opened as clips.
#pragma once

#include <string>

#include "analysis/filter_call.h"
#include "analysis/module_loading.h"
#include "frameserver/host_environment.h"
#include "timeline/inputs.h"

namespace cli::app {

// The host with the module loaded and the input files opened.
struct Session {
  Session(const std::string& plugin, const timeline::InputOptions& options);
  frameserver::ScriptEnvironment env;
  timeline::Inputs inputs;
};

}  // namespace cli::app
