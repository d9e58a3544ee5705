// The module's only export: registers the script function with the host,
// beside it the probe that tells how the host treats clip arguments, and
// asks a multi-threaded host for one call at a time.

#include "create_filter.h"
#include "filter/messages.h"
#include "host_thread_mode.h"
#include "release_probe.h"

extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction(varnello::kFunctionName, varnello::kSignature, varnello::CreateFilter, nullptr);
  env->AddFunction(varnello::kReleaseProbeName, varnello::kReleaseProbeSignature, varnello::ReleaseProbe, nullptr);
  varnello::AskForOneCallAtATime(env, varnello::kFunctionName);
  return "Varnello Transition Mask Plugin";
}
