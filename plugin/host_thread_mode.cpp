#include "host_thread_mode.h"

namespace varnello {
namespace {

constexpr const char* kSetThreadMode = "SetFilterMTMode";
constexpr int kOneCallAtATime = 3;  // the host's MT_SERIALIZED

}  // namespace

void AskForOneCallAtATime(IScriptEnvironment* env, const char* function_name) {
  try {
    if (!env->FunctionExists(kSetThreadMode)) return;
    const AVSValue args[] = {function_name, kOneCallAtATime};
    env->Invoke(kSetThreadMode, AVSValue(args, 2));
  } catch (...) {
    // A host that refuses keeps its own way; the module still loads.
  }
}

}  // namespace varnello
