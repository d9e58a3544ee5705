// What the host does with a call's clip arguments once the call returns.
//
// Under the 2.5 contract the caller keeps the argument array and drops the
// references it holds itself. AviSynth+ on Linux drops one more reference
// to each clip argument after every successful call of a function that a
// module registered through AvisynthPluginInit2: that balances modules
// built with a compiler whose callee, not the caller, destroys the argument
// array, but here it leaves every clip one reference short. The probe finds
// out which kind of host this is by calling a function of the module's own
// through the host with a clip whose count it reads afterwards.
#pragma once

#include "script_environment.h"

namespace varnello {

// Registered beside the script function. The '@' keeps it apart from every
// name that a script can write.
constexpr const char* kReleaseProbeName = "Varnello@ReleaseProbe";
constexpr const char* kReleaseProbeSignature = "c";

// The probe's function: takes one clip and does nothing with it.
AVSValue ReleaseProbe(AVSValue args, void* user_data, IScriptEnvironment* env);

// The references the host drops from each clip argument after a successful
// call, beyond those the call itself made: 0 in a host that keeps the 2.5
// contract. Asks the host the same way the call being made was made, so it
// answers for this host whatever its name or version. Raises the host's
// error when the probe's clip cannot be obtained.
long ExtraReleasesAfterCall(IScriptEnvironment* env);

// Takes `count` references to each clip in the argument array and leaves
// them to the host, which drops them once the call has returned.
void CoverExtraReleases(const AVSValue& args, long count);

}  // namespace varnello
