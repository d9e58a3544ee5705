// A host that, as AviSynth+ does on Linux, drops one more reference to each
// clip argument after every successful call of a function that a module
// registered, and none after a call that raised its error.
#pragma once

#include <deque>

#include "frameserver/host_environment.h"

namespace testing_support {

class ReleasingEnvironment : public frameserver::ScriptEnvironment {
 public:
  void AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) override;

 private:
  struct Registered {
    ApplyFunc apply;
    void* user_data;
  };
  static AVSValue CallThenRelease(AVSValue args, void* registered, IScriptEnvironment* env);

  std::deque<Registered> registered_;  // stable addresses: each is a function's user data
};

}  // namespace testing_support
