// The script function as scripts see it: its name, its parameters, their
// defaults and the ranges its checks allow. The module, its creation call
// and the command all take them from here.
#pragma once

#define VARNELLO_NAME "Varnello"

namespace varnello {

constexpr const char* kFunctionName = VARNELLO_NAME;

// What the module's entries tell the host it is.
constexpr const char* kDescription = "Varnello Transition Mask Plugin";

// Three clips, then named optional numbers.
constexpr const char* kSignature = "ccc[psec]f[plevel]f[switchat]i";

namespace parameter {
constexpr const char* kPsec = "psec";
constexpr const char* kPlevel = "plevel";
constexpr const char* kSwitchat = "switchat";
}  // namespace parameter

constexpr double kDefaultPsec = 2.0;    // seconds of quiet that make a pause
constexpr double kDefaultPlevel = 2.0;  // frame level at or below which audio is quiet
constexpr int kDefaultSwitchat = 5;     // tenths of a pause after the last loud frame

constexpr double kMinPsec = 0.0;
constexpr double kMinPlevel = 0.0;
constexpr double kMaxPlevel = 100.0;
constexpr int kMinSwitchat = 0;
constexpr int kMaxSwitchat = 10;

}  // namespace varnello
