// Warnings on standard error, each text once per run however many of the
// readers of a file find it.
#pragma once

#include <string>

namespace cli {

// Prints "varnello: warning: TEXT" unless the same text was printed before.
// Safe from any thread.
void WarnOnce(const std::string& text);

// Silences libav's own messages, once: what goes wrong in a file is told
// with the file's name instead (FFMS2 silences them the same way).
void QuietLibav();

}  // namespace cli
