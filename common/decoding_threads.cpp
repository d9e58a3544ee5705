/*
 * Falls back from the affinity mask to the machine's count, and to 1 where hardware_concurrency
 * gives 0 for unknown.
 */
#include "common/decoding_threads.h"

#include <sched.h>

#include <thread>

namespace cli::common {

int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

}  // namespace cli::common
