// A 2.5 filter presented to the host as one of its C filters.
#pragma once

#include "c_interface.h"
#include "clip.h"

namespace varnello::c_entry {

// The host's clip whose frames, audio and parity are the filter's, and its
// value (holding one reference, as a function's result does). The filter's
// errors become the host's errors; the filter is released with the clip.
// Raises ScriptError when no memory is left for it.
AVS_Value HostFilterValue(AVS_ScriptEnvironment* env, const PClip& filter);

}  // namespace varnello::c_entry
