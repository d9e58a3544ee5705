// The project's host with the plugin registered, made once for all runs.
#pragma once

#include "frameserver/host_environment.h"

extern "C" const char* AvisynthPluginInit2(IScriptEnvironment* env);

namespace fuzzing {

inline frameserver::ScriptEnvironment& Host() {
  static auto* env = [] {
    auto* e = new frameserver::ScriptEnvironment;
    AvisynthPluginInit2(e);
    return e;
  }();
  return *env;
}

}  // namespace fuzzing
