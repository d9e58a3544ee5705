// The module's 2.5 entry: registers the script function with the host,
// beside it the probe that tells how the host treats clip arguments, and
// asks a multi-threaded host for one call at a time.
//
// On Windows the exports are named by a module definition file, under
// every name the hosts look the entry up by.

#include "calling_convention.h"
#include "create_filter.h"
#include "filter/messages.h"
#include "host_thread_mode.h"
#include "release_probe.h"

#if defined(_WIN32)
#define VARNELLO_ENTRY extern "C"
#else
#define VARNELLO_ENTRY extern "C" __attribute__((visibility("default")))
#endif

VARNELLO_ENTRY const char* INTERFACE_CALL AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction(varnello::kFunctionName, varnello::kSignature, varnello::CreateFilter, nullptr);
  env->AddFunction(varnello::kReleaseProbeName, varnello::kReleaseProbeSignature, varnello::ReleaseProbe, nullptr);
  varnello::AskForOneCallAtATime(env, varnello::kFunctionName);
  return varnello::kDescription;
}
