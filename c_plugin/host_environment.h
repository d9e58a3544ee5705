// The 2.5 environment that the filter sees, over the host's C environment.
#pragma once

#include "c_interface.h"
#include "script_environment.h"

namespace varnello::c_entry {

class HostEnvironment : public IScriptEnvironment {
 public:
  explicit HostEnvironment(AVS_ScriptEnvironment* env) : env_(env) {}

  AVS_ScriptEnvironment* handle() const { return env_; }

  long INTERFACE_CALL GetCPUFlags() override;
  char* INTERFACE_CALL SaveString(const char* s, int length = -1) override;
  char* Sprintf(const char* fmt, ...) override;
  char* INTERFACE_CALL VSprintf(const char* fmt, va_list args) override;
  // Throws ScriptError with the formatted message.
  [[noreturn]] void ThrowError(const char* fmt, ...) override;
  // The C interface registers only C functions: raises the error.
  void INTERFACE_CALL AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) override;
  bool INTERFACE_CALL FunctionExists(const char* name) override;
  // Calls the host's function; clip arguments must be the host's own clips.
  AVSValue INTERFACE_CALL Invoke(const char* name, const AVSValue args, const char* const* arg_names) override;

 private:
  AVS_ScriptEnvironment* env_;
};

}  // namespace varnello::c_entry
