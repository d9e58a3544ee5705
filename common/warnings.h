// Warnings on standard error, each text once per run however many of the
// readers of a file find it.
#pragma once

#include <string>

namespace cli::common {

// Prints "varnello: warning: TEXT" unless the same text was printed before.
// Safe from any thread.
void WarnOnce(const std::string& text);

}  // namespace cli::common
