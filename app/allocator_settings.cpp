/*
 * Sets glibc's two malloc thresholds; setting either stops glibc's own adjustment.
 */
#include "app/allocator_settings.h"

#include <malloc.h>

namespace cli::app {

void ReturnLargeBlocksWhenFreed() {
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
}

}  // namespace cli::app
