// An argument check's message as the filter raises it, for those outside
// the module that recognise it (the command's hints, the fuzzers).
#pragma once

#include <cstdio>
#include <string>

#include "messages.h"

namespace varnello {

// format: one of the check:: formats, whose "%s" takes the function name.
inline std::string CheckMessage(const char* format) {
  char text[256];
  std::snprintf(text, sizeof text, format, kFunctionName);
  return text;
}

}  // namespace varnello
