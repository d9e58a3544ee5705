// Script values between the host's C form and the 2.5 form the filter reads.
#pragma once

#include "c_interface.h"
#include "value.h"

namespace varnello::c_entry {

// One of the host's values as the 2.5 interface holds it. A clip becomes a
// HostClip of its own handle (ScriptError when no memory is left for it). A 64-bit integer becomes an int, saturated so
// that a check of its range still fails; a double becomes a float, as 2.5
// hosts hold floats. Arrays and the rest become void.
AVSValue FromHost(const AVS_Value& value, AVS_ScriptEnvironment* env);

// A 2.5 value for the host. Clips must be HostClips; a clip value holds a
// reference, given back with avs_release_value. False when the value cannot
// be said in the C form.
bool ToHost(const AVSValue& value, AVS_Value& out);

// The host's error value. The message must outlive the call: one saved in
// the host's environment, or a constant.
AVS_Value ErrorValue(const char* message);

}  // namespace varnello::c_entry
