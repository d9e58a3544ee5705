/*
 * Converts single script values between the two interfaces by their type letter. FromHost wraps a
 * host clip in a HostClip, and ToHost takes the handle back out of one, so a clip that came from
 * the host can be passed to its functions again.
 */
#include "script_values.h"

#include <cstdint>
#include <limits>
#include <new>

#include "filter/messages.h"
#include "host_clip.h"
#include "script_error.h"

namespace varnello::c_entry {
namespace {

// With 64-bit pointers the number sits in the value itself; otherwise the value holds a pointer to
// it, and a null pointer reads as 0.
int64_t LongOf(const AVS_Value& value) {
#if UINTPTR_MAX >= 0xFFFFFFFFFFFFFFFFu
  return value.d.longlong;
#else
  return value.d.longlong_ptr ? *value.d.longlong_ptr : 0;
#endif
}

double DoubleOf(const AVS_Value& value) {
#if UINTPTR_MAX >= 0xFFFFFFFFFFFFFFFFu
  return value.d.double_pt;
#else
  return value.d.double_pt_ptr ? *value.d.double_pt_ptr : 0.0;
#endif
}

// For example, 5000000000 becomes 2147483647, where a plain cast would typically wrap to
// 705032704, which looks like an ordinary number.
int Saturated(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

AVSValue FromHost(const AVS_Value& value, AVS_ScriptEnvironment* env) {
  switch (value.type) {
    case 'c': {
      AVS_Clip* handle = avs_take_clip(value, env);
      auto* clip = new (std::nothrow) HostClip(handle);
      if (!clip) {
        // No HostClip exists to take over the handle, so it is released here.
        avs_release_clip(handle);
        throw ScriptError{construction::kCouldNotCreateBuffer};
      }
      return AVSValue(PClip(clip));
    }
    case 'b': return AVSValue(value.d.boolean != 0);
    case 'i': return AVSValue(value.d.integer);
    case 'l': return AVSValue(Saturated(LongOf(value)));
    case 'f': return AVSValue(value.d.floating_pt);
    case 'd': return AVSValue(DoubleOf(value));
    case 's': return AVSValue(value.d.string);
    default: return AVSValue();
  }
}

bool ToHost(const AVSValue& value, AVS_Value& out) {
  out = AVS_Value{};
  out.type = 'v';
  switch (value.Type()) {
    case 'v': return true;
    case 'c': {
      // Only a HostClip has a host handle to give; for other clips the caller gets false.
      auto* clip = dynamic_cast<HostClip*>(value.AsClip().get());
      if (!clip) return false;
      avs_set_to_clip(&out, clip->handle());
      return true;
    }
    case 'b': out.type = 'b'; out.d.boolean = value.AsBool(false); return true;
    case 'i': out.type = 'i'; out.d.integer = value.AsInt(0); return true;
    case 'f': out.type = 'f'; out.d.floating_pt = static_cast<float>(value.AsFloat(0)); return true;
    case 's': out.type = 's'; out.d.string = value.AsString(""); return true;
    default: return false;
  }
}

AVS_Value ErrorValue(const char* message) {
  AVS_Value error{};
  error.type = 'e';
  error.d.string = message;
  return error;
}

}  // namespace varnello::c_entry
