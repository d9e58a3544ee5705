// The creation callback of the script function: checks the call's arguments
// and builds the filter.
#pragma once

#include "filter/script_function.h"
#include "script_environment.h"

namespace varnello {

// args: clip1, clip2, control, psec, plevel, switchat, as the host matched
// them against kSignature. Returns the new filter, whose one reference
// belongs to the caller; raises the host's error at the first failed check.
AVSValue CreateFilter(AVSValue args, void* user_data, IScriptEnvironment* env);

}  // namespace varnello
