// Ctrl-C and termination requests: noted by a signal handler, acted on by the
// work loops, so that every partial output is removed on the way out.
#pragma once

#include <string>

#include "frameserver/host_error.h"

namespace cli {

class Interrupted : public frameserver::HostError {
 public:
  Interrupted() : HostError("interrupted") {}
};

// Installs the handlers for SIGINT and SIGTERM.
void CatchInterrupts();
// Throws Interrupted once a signal has arrived.
void ThrowIfInterrupted();
// A file that a second signal, which ends the process at once, removes first.
void SetFileToRemoveOnSecondInterrupt(const std::string& path);

}  // namespace cli
