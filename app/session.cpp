/*
 * Fills a session during construction: the module goes into env first, then inputs are opened.
 */
#include "app/session.h"

namespace cli {

Session::Session(const std::string& plugin, const InputOptions& options) {
  LoadPlugin(env, PluginPath(plugin));
  inputs = OpenInputs(options);
}

}  // namespace cli
