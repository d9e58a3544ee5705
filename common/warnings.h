// Warnings on standard error, each text once per run however many of the
// readers of a file find it.
#pragma once

#include <string>

namespace cli {

// Prints "varnello: warning: TEXT" unless the same text was printed before.
// Safe from any thread.
void WarnOnce(const std::string& text);

// Sets libav's log level to quiet, once, as FFMS2 and the writer do: what
// goes wrong in a file is told with the file's name instead, and what libav
// still sends goes through the command's log callback (media/libav_log.h),
// which keeps only what the command cannot tell itself.
void QuietLibav();

}  // namespace cli
