#include "app/allocator_settings.h"

#include <malloc.h>

namespace cli::app {

void ReturnLargeBlocksWhenFreed() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

}  // namespace cli::app
