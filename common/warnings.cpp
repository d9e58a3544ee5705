/*
 * Both functions keep their process-wide state in function-local statics, so neither needs any
 * setup before its first call.
 */
#include "common/warnings.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <mutex>
#include <set>

namespace cli {

void WarnOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> printed;
  std::lock_guard<std::mutex> lock(mutex);
  // insert gives false in second for a repeated text.
  if (printed.insert(text).second) std::fprintf(stderr, "varnello: warning: %s\n", text.c_str());
}

void QuietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace cli
