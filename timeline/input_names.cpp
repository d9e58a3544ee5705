/*
 * Writes the lines said while inputs are opened and words the advice on placing them.
 */
#include "timeline/input_names.h"

#include <cstdio>

namespace cli::timeline {

void InputNames::Say(const std::string& line) const {
  if (said)
    said->Say(line);
  else
    std::fprintf(stderr, "varnello: %s\n", line.c_str());
}

std::string InputNames::Give(bool clip2, const std::string& seconds) const {
  const std::string& option = clip2 ? offset2 : offset_control;
  // With no option to offer, `seconds` is left out too.
  if (option.empty()) return "give --sync";
  return "give " + option + (seconds.empty() ? "" : " " + seconds) + " or --sync";
}

}  // namespace cli::timeline
