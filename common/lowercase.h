// Case-blind names: what the command matches without regard to case.
#pragma once

#include <string>

namespace cli::common {

// The text in lower case (ASCII letters only).
std::string Lowercase(std::string text);

// A path's extension with its dot, in lower case: "a.MKV" gives ".mkv",
// a path without one "".
std::string LowercaseExtension(const std::string& path);

}  // namespace cli::common
