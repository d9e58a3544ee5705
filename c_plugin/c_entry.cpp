// The module's entry through the host's C interface: the same script
// function as the 2.5 entry, whose callback turns the host's C values into
// 2.5 values, builds the filter with the 2.5 creation callback and hands it
// back as one of the host's C filters.
//
// Windows DLLs that MinGW builds export this entry only: its calls are
// plain C, where a C++ entry would be called with the host compiler's ABI.

#include <memory>
#include <new>

#include "c_interface.h"
#include "filter/messages.h"
#include "host_environment.h"
#include "host_filter.h"
#include "plugin/create_filter.h"
#include "plugin/host_thread_mode.h"
#include "script_error.h"
#include "script_values.h"

namespace varnello::c_entry {
namespace {

// The error travels as the host's own: nothing but ScriptError is raised
// here (memory is asked for without exceptions), and none leaves the DLL.
AVS_Value C_INTERFACE_CALL ApplyVarnello(AVS_ScriptEnvironment* env, AVS_Value args, void* /*user_data*/) {
  try {
    const AVS_Value* elements = args.type == 'a' ? args.d.array : &args;
    const int count = args.type == 'a' ? args.array_size : 1;
    std::unique_ptr<AVSValue[]> values(new (std::nothrow) AVSValue[count > 0 ? count : 1]);
    if (!values) return ErrorValue(construction::kCouldNotCreateBuffer);
    for (int i = 0; i < count; ++i) values[i] = FromHost(elements[i], env);
    HostEnvironment environment(env);
    const AVSValue filter = CreateFilter(AVSValue(values.get(), count), nullptr, &environment);
    return HostFilterValue(env, filter.AsClip());
  } catch (const ScriptError& error) {
    return ErrorValue(error.message);
  }
}

// A host that refuses the function keeps its reason; the entry has no
// way to raise it.
const char* Register(AVS_ScriptEnvironment* env) {
  avs_add_function(env, kFunctionName, kSignature, ApplyVarnello, nullptr);
  HostEnvironment environment(env);
  AskForOneCallAtATime(&environment, kFunctionName);
  return kDescription;
}

}  // namespace
}  // namespace varnello::c_entry

#if defined(_WIN32)
#define VARNELLO_C_ENTRY extern "C"
#else
#define VARNELLO_C_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// Hosts that read 64-bit values look for the second name first; the first
// serves those before them.
VARNELLO_C_ENTRY const char* C_INTERFACE_CALL avisynth_c_plugin_init(AVS_ScriptEnvironment* env) {
  return varnello::c_entry::Register(env);
}

VARNELLO_C_ENTRY const char* C_INTERFACE_CALL avisynth_c_plugin_init2(AVS_ScriptEnvironment* env) {
  return varnello::c_entry::Register(env);
}
