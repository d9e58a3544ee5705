// Where the module is and how it is loaded into the host.
#pragma once

#include <string>

#include "frameserver/host_environment.h"

namespace cli::analysis {

// The module beside the executable, unless a path is given.
std::string PluginPath(const std::string& given);

// Loads the module into env; throws the host's error naming the path.
void LoadPlugin(frameserver::ScriptEnvironment& env, const std::string& path);

}  // namespace cli::analysis
