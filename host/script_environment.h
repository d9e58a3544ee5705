// IScriptEnvironment: the host's services, as far as a filter of this kind uses them.
//
// Hosts of the 2.5 interface lay out the virtual operations in this slot
// order. Only the slots up to Invoke are declared, so that each lands where
// hosts put it; a host has more after these.
#pragma once

#include <cstdarg>

#include "calling_convention.h"
#include "value.h"

class IScriptEnvironment;

using ApplyFunc = AVSValue(INTERFACE_CDECL*)(AVSValue args, void* user_data, IScriptEnvironment* env);

class IScriptEnvironment {
 public:
  virtual ~IScriptEnvironment() = default;
  virtual long INTERFACE_CALL GetCPUFlags() = 0;
  // A copy of the string that lives as long as the environment.
  virtual char* INTERFACE_CALL SaveString(const char* s, int length = -1) = 0;
  virtual char* Sprintf(const char* fmt, ...) = 0;
  virtual char* INTERFACE_CALL VSprintf(const char* fmt, va_list args) = 0;
  // Raises the host's error with the formatted message; never returns.
  [[noreturn]] virtual void ThrowError(const char* fmt, ...) = 0;
  virtual void INTERFACE_CALL AddFunction(const char* name, const char* params, ApplyFunc apply,
                           void* user_data) = 0;
  virtual bool INTERFACE_CALL FunctionExists(const char* name) = 0;
  // Calls a script function by name. args is the array of its arguments (or
  // one argument by itself); arg_names, when given, names each of them or
  // holds nullptr for a positional one. Raises the host's error on failure.
  virtual AVSValue INTERFACE_CALL Invoke(const char* name, const AVSValue args, const char* const* arg_names = nullptr) = 0;
};
