// The module's only export: registers the script function with the host.

#include "create_filter.h"
#include "filter/messages.h"

extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction(varnello::kFunctionName, varnello::kSignature, varnello::CreateFilter, nullptr);
  return "Varnello Transition Mask Plugin";
}
