/*
 * Prints lines to standard error and drops repeats by remembering each text in a mutex-guarded
 * set.
 */
#include "common/warnings.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace cli::common {

void WarnOnce(const std::string& text) {
  // Static, so all callers in the process share one memory; SaidOnce keeps one per object.
  static std::mutex mutex;
  static std::set<std::string> printed;
  std::lock_guard<std::mutex> lock(mutex);
  if (printed.insert(text).second) std::fprintf(stderr, "varnello: warning: %s\n", text.c_str());
}

}  // namespace cli::common

namespace cli::common {

void SaidOnce::Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (said_.insert(line).second) std::fprintf(stderr, "varnello: %s\n", line.c_str());
}

}  // namespace cli::common
