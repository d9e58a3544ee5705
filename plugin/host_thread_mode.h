// How the filter asks a multi-threaded host to call it.
#pragma once

#include "script_environment.h"

namespace varnello {

// The filter reads the control clip's audio inside its first frame request.
// Hosts that run filters on several threads (AviSynth+, through its
// SetFilterMTMode) would otherwise have several copies of the filter read
// the same audio sources at once, which their audio filters do not allow.
// Asks such a host to make one call at a time on one filter; a host without
// threads is left as it is.
void AskForOneCallAtATime(IScriptEnvironment* env, const char* function_name);

}  // namespace varnello
