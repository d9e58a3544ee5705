/*
 * The first signal only raises a counter, which work loops poll through InterruptRequested or
 * ThrowIfInterrupted and so unwind normally. A second one ends the process inside the handler, for
 * a loop that does not get to its poll.
 */
#include "common/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace cli::common {
namespace {

// Both are read by the handler and by other threads, so both are lock-free atomics.
std::atomic<int> g_signals{0};
std::atomic<const char*> g_remove_path{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

void OnSignal(int) {
  // fetch_add returns the old count: the first signal makes 1 and returns, the second makes 2.
  // unlink and _exit may be called in a handler; exit would run destructors amid interrupted code.
  if (g_signals.fetch_add(1) + 1 > 1) {
    if (const char* path = g_remove_path.load()) unlink(path);
    _exit(130);
  }
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return g_signals.load() > 0; }

void ThrowIfInterrupted() {
  if (InterruptRequested()) throw Interrupted();
}

void SetFileToRemoveOnSecondInterrupt(const char* path) { g_remove_path.store(path); }

}  // namespace cli::common
