#include "host_environment.h"

#include <cstdio>
#include <string>
#include <vector>

#include "script_error.h"
#include "script_values.h"

namespace varnello::c_entry {
namespace {

std::string Format(const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Values handed to the host, given back when the call is over.
class HostArguments {
 public:
  ~HostArguments() {
    for (const AVS_Value& v : values_) avs_release_value(v);
  }
  bool Add(const AVSValue& value) {
    AVS_Value v;
    if (!ToHost(value, v)) return false;
    values_.push_back(v);
    return true;
  }
  AVS_Value AsArray() const {
    AVS_Value array{};
    array.type = 'a';
    array.array_size = static_cast<short>(values_.size());
    array.d.array = values_.data();
    return array;
  }

 private:
  std::vector<AVS_Value> values_;
};

}  // namespace

long INTERFACE_CALL HostEnvironment::GetCPUFlags() { return avs_get_cpu_flags(env_); }

char* INTERFACE_CALL HostEnvironment::SaveString(const char* s, int length) { return avs_save_string(env_, s, length); }

char* HostEnvironment::Sprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char* text = VSprintf(fmt, args);
  va_end(args);
  return text;
}

char* INTERFACE_CALL HostEnvironment::VSprintf(const char* fmt, va_list args) {
  const std::string text = Format(fmt, args);
  return SaveString(text.c_str(), static_cast<int>(text.size()));
}

void HostEnvironment::ThrowError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ScriptError error{Format(fmt, args)};
  va_end(args);
  throw error;
}

void INTERFACE_CALL HostEnvironment::AddFunction(const char* name, const char*, ApplyFunc, void*) {
  ThrowError("%s: the host's C interface registers C functions only", name);
}

bool INTERFACE_CALL HostEnvironment::FunctionExists(const char* name) {
  return avs_function_exists(env_, name) != 0;
}

AVSValue INTERFACE_CALL HostEnvironment::Invoke(const char* name, const AVSValue args, const char* const* arg_names) {
  HostArguments host_args;
  for (int i = 0; i < args.ArraySize(); ++i) {
    if (!host_args.Add(args[i])) ThrowError("%s: an argument cannot be passed through the host's C interface", name);
  }
  // The host reads the names and keeps none of them.
  AVS_Value result = avs_invoke(env_, name, host_args.AsArray(), const_cast<const char**>(arg_names));
  if (result.type == 'e') ThrowError("%s", result.d.string ? result.d.string : name);
  AVSValue value = FromHost(result, env_);
  avs_release_value(result);
  return value;
}

}  // namespace varnello::c_entry
