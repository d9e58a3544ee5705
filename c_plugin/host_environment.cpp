/*
 * Answers the 2.5 environment's calls by passing them to the host's C environment, and turns
 * failures into a thrown ScriptError. Invoke carries a call both ways: ToHost fills a
 * HostArguments buffer, the host runs the function, and FromHost reads the result. The buffer
 * gives its references back when it goes out of scope, also when an error is thrown.
 */
#include "host_environment.h"

#include <memory>
#include <new>

#include "filter/messages.h"
#include "script_error.h"
#include "script_values.h"

namespace varnello::c_entry {
namespace {

// Values handed to the host, given back when the call is over.
class HostArguments {
 public:
  explicit HostArguments(int capacity) : values_(new (std::nothrow) AVS_Value[capacity > 0 ? capacity : 1]) {
    if (!values_) throw ScriptError{construction::kCouldNotCreateBuffer};
  }
  HostArguments(const HostArguments&) = delete;
  HostArguments& operator=(const HostArguments&) = delete;
  ~HostArguments() {
    for (int i = 0; i < count_; ++i) avs_release_value(values_[i]);
  }
  // The caller must not add more values than the capacity it asked for. The elements start
  // uninitialised, so count_ grows only after a successful conversion and tells the destructor
  // which ones to release.
  bool Add(const AVSValue& value) {
    if (!ToHost(value, values_[count_])) return false;
    ++count_;
    return true;
  }
  // The array only borrows the elements, so it must not be used after this object is gone.
  AVS_Value AsArray() const {
    AVS_Value array{};
    array.type = 'a';
    array.array_size = static_cast<short>(count_);
    array.d.array = values_.get();
    return array;
  }

 private:
  std::unique_ptr<AVS_Value[]> values_;
  int count_ = 0;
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

// The host formats and keeps the text, as a 2.5 host's VSprintf does.
char* INTERFACE_CALL HostEnvironment::VSprintf(const char* fmt, va_list args) { return avs_vsprintf(env_, fmt, args); }

void HostEnvironment::ThrowError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const char* message = VSprintf(fmt, args);
  va_end(args);
  throw ScriptError{message ? message : construction::kCouldNotCreateBuffer};
}

void INTERFACE_CALL HostEnvironment::AddFunction(const char* name, const char*, ApplyFunc, void*) {
  ThrowError("%s: the host's C interface registers C functions only", name);
}

bool INTERFACE_CALL HostEnvironment::FunctionExists(const char* name) {
  return avs_function_exists(env_, name) != 0;
}

AVSValue INTERFACE_CALL HostEnvironment::Invoke(const char* name, const AVSValue args, const char* const* arg_names) {
  HostArguments host_args(args.ArraySize());
  for (int i = 0; i < args.ArraySize(); ++i) {
    if (!host_args.Add(args[i])) ThrowError("%s: an argument cannot be passed through the host's C interface", name);
  }
  // The host reads the names and keeps none of them.
  AVS_Value result = avs_invoke(env_, name, host_args.AsArray(), const_cast<const char**>(arg_names));
  // An error without text is reported by the function's name instead.
  if (result.type == 'e') ThrowError("%s", result.d.string ? result.d.string : name);
  // Converted before the release: a clip result may hang on the reference in result alone, and
  // FromHost takes one of its own.
  AVSValue value = FromHost(result, env_);
  avs_release_value(result);
  return value;
}

}  // namespace varnello::c_entry
