/*
 * Calls the filter by name through the script environment and turns its refusals into messages for
 * the command line. CallVarnello passes the three clips and the chosen settings, and adds a hint
 * when the error is one that an option can cure. DescribeTuning words the same settings for
 * display, with defaults filled in.
 */
#include "cli/filter_call.h"

#include <cstdio>
#include <stdexcept>

#include "cli/threshold.h"
#include "filter/check_message.h"
#include "frameserver/host_error.h"

namespace cli {
namespace {

// What to try when the filter refuses the inputs with one of these.
struct Hint {
  const char* check;  // the message's format
  const char* hint;
};
constexpr Hint kHints[] = {
    {varnello::check::kDifferentLength,
     "--trim cuts every input to the time they all cover; --pad fills them out to clip1's length"},
    {varnello::check::kUnequalSize, "--scale scales clip2 to clip1's size"},
};

}  // namespace

PClip CallVarnello(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2, const PClip& control,
                   const Tuning& tuning) {
  std::vector<frameserver::NamedArgument> named;
  // Only settings that were given are passed; an unset one is left out of the call rather than
  // sent as a value.
  if (tuning.psec) named.push_back({varnello::parameter::kPsec, *tuning.psec});
  if (tuning.plevel) named.push_back({varnello::parameter::kPlevel, *tuning.plevel});
  if (tuning.switchat) named.push_back({varnello::parameter::kSwitchat, *tuning.switchat});
  try {
    return env.Invoke(varnello::kFunctionName, {clip1, clip2, control}, named).AsClip();
  } catch (const frameserver::HostError& e) {
    std::string message = e.what();
    // The whole text must match what CheckMessage makes of the format, so other errors pass on
    // without a hint.
    for (const Hint& hint : kHints)
      if (message == varnello::CheckMessage(hint.check)) message += std::string("\nhint: ") + hint.hint;
    throw std::runtime_error(message);
  }
}

std::string DescribeTuning(const Tuning& tuning) {
  char text[128];
  // snprintf cuts the text off at 127 characters rather than overrun the buffer.
  std::snprintf(text, sizeof text, "psec %g, %s, switchat %d", tuning.psec.value_or(varnello::kDefaultPsec),
                DescribePlevel(tuning.plevel.value_or(varnello::kDefaultPlevel)).c_str(),
                tuning.switchat.value_or(varnello::kDefaultSwitchat));
  return text;
}

}  // namespace cli
