// Ctrl-C, a closed terminal and termination requests: noted by a signal
// handler, acted on by the work loops, so that every partial output is
// removed on the way out.
#pragma once

#include <string>

#include "frameserver/host_error.h"

namespace cli::common {

class Interrupted : public frameserver::HostError {
 public:
  // `outcome` says what became of the output: by default, that nothing
  // was written (a partial file is removed on the way out).
  explicit Interrupted(const std::string& outcome = "nothing was written")
      : HostError("interrupted; " + outcome) {}
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (restarting the calls
// they interrupt, so that no read or write fails half-way with EINTR), and
// ignores SIGPIPE, so that a reader that goes away is a write error the
// command reports instead of a silent death.
void CatchInterrupts();
// Whether a signal has arrived; safe from any thread and from a callback.
bool InterruptRequested();
// Throws Interrupted once a signal has arrived.
void ThrowIfInterrupted();
// A file that a second signal, which ends the process at once, removes
// first. Borrowed: `path` must stay unchanged until it is cleared with nullptr.
void SetFileToRemoveOnSecondInterrupt(const char* path);

}  // namespace cli::common
