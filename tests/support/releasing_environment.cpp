/*
 * Registers CallThenRelease in place of each function's own callback and passes a record of the
 * real callback and its user data as the wrapper's user data.
 */
#include "tests/support/releasing_environment.h"

namespace testing_support {

void ReleasingEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) {
  registered_.push_back(Registered{apply, user_data});
  ScriptEnvironment::AddFunction(name, params, CallThenRelease, &registered_.back());
}

AVSValue ReleasingEnvironment::CallThenRelease(AVSValue args, void* registered, IScriptEnvironment* env) {
  const auto* function = static_cast<const Registered*>(registered);
  // An exception from here skips the loop below, so a failed call drops no reference.
  AVSValue result = function->apply(args, function->user_data, env);
  for (int i = 0; i < args.ArraySize(); ++i)
    if (args[i].IsClip()) args[i].AsClip().get()->Release();
  return result;
}

}  // namespace testing_support
