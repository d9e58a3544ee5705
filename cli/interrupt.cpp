/*
 * Counts SIGINT and SIGTERM together: after the first, work loops that call ThrowIfInterrupted
 * unwind normally, while the second ends the process inside the handler.
 */
#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

volatile sig_atomic_t g_signals = 0;
char g_remove_path[4096] = {0};

void OnSignal(int) {
  if (++g_signals > 1) {
    // No destructor runs after _exit, so the partial file is unlinked here. Both calls are allowed
    // in a signal handler.
    if (g_remove_path[0]) unlink(g_remove_path);
    _exit(130);
  }
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void ThrowIfInterrupted() {
  if (g_signals > 0) throw Interrupted();
}

void SetFileToRemoveOnSecondInterrupt(const std::string& path) {
  // Copied while no signal handler reads it mid-way: the first signal only counts.
  const size_t n = std::min(path.size(), sizeof g_remove_path - 1);
  std::memcpy(g_remove_path, path.data(), n);
  g_remove_path[n] = '\0';
}

}  // namespace cli
