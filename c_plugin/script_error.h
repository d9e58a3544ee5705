// The error that the C entry's environment raises for ThrowError: caught at
// the edge of every call from the host and handed back as the host's error.
#pragma once

namespace varnello::c_entry {

struct ScriptError {
  const char* message;  // saved in the host's environment, or a constant
};

}  // namespace varnello::c_entry
