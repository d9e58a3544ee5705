/*
 * Builds a Session in two steps: the module enters env before OpenInputs fills inputs.
 */
#include "app/session.h"

namespace cli::app {

Session::Session(const std::string& plugin, const timeline::InputOptions& options) {
  analysis::LoadPlugin(env, analysis::PluginPath(plugin));
  inputs = timeline::OpenInputs(options);
}

}  // namespace cli::app
