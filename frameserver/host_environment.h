// The host's script environment: registered functions, errors, calls by name
// and the plugin modules it has loaded.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "frameserver/signature.h"
#include "script_environment.h"

namespace frameserver {

class ScriptEnvironment : public IScriptEnvironment {
 public:
  ScriptEnvironment() = default;
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;
  ~ScriptEnvironment() override;

  // Loads a module by path and calls its AvisynthPluginInit2; returns the
  // description it gives. Throws HostError naming the path and the reason.
  std::string LoadPlugin(const std::string& path);

  // Calls a registered function (names are case-insensitive) with its
  // arguments matched against its signature. Throws HostError.
  AVSValue Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                  const std::vector<NamedArgument>& named = {});

  struct Function {
    std::string name;
    std::string signature;
    ApplyFunc apply = nullptr;
    void* user_data = nullptr;
  };
  // The registered function, or nullptr.
  const Function* Find(const std::string& name) const;

  long INTERFACE_CALL GetCPUFlags() override { return 0; }
  char* INTERFACE_CALL SaveString(const char* s, int length = -1) override;
  char* Sprintf(const char* fmt, ...) override;
  char* INTERFACE_CALL VSprintf(const char* fmt, va_list args) override;
  [[noreturn]] void ThrowError(const char* fmt, ...) override;
  void INTERFACE_CALL AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) override;
  bool INTERFACE_CALL FunctionExists(const char* name) override { return Find(name) != nullptr; }
  // The interface's call by name: elements of args with a name in arg_names
  // are named arguments, the others positional.
  AVSValue INTERFACE_CALL Invoke(const char* name, const AVSValue args, const char* const* arg_names) override;

 private:
  // One entry a name, sorted by lower-case name: a container whose code is
  // all in the headers, unlike a tree map's balancing, which is in the
  // compiled C++ library that the host's Windows build does without.
  using NamedFunction = std::pair<std::string, Function>;
  std::vector<NamedFunction> functions_;
  // Where the entry of a lower-case name is or would go.
  std::vector<NamedFunction>::const_iterator Slot(const std::string& lower_name) const;
  std::deque<std::string> saved_strings_;
  std::vector<void*> modules_;  // the loader's handles
};

}  // namespace frameserver
