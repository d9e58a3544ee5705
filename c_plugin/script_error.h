// The error that the C entry's environment raises for ThrowError: caught at
// the edge of every call from the host and handed back as the host's error.
#pragma once

#include <string>

namespace varnello::c_entry {

struct ScriptError {
  std::string message;
};

}  // namespace varnello::c_entry
