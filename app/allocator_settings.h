// How the process's allocator keeps freed memory.
#pragma once

namespace cli::app {

// Blocks of 1 MiB and up are handed back to the system when freed, and
// each thread's heap keeps up to 2 MiB free at its top. glibc otherwise
// raises the first threshold to the largest block freed so far, after which
// such blocks stay in each thread's heap: the analysis's decoders, one set
// per core, allocate and free many big blocks, and the process grew by a
// third. Below 1 MiB they come from the thread's heap: an AAC decoder's
// context (536 KiB, one for each chunk of sound checked) is then the block
// the last one freed, not fresh pages from the system, each faulted in and
// cleared; the 2 MiB kept keeps the heap from being trimmed under it
// between two decoders. It costs some system time where big blocks are
// allocated per frame, as a render's are: only the analysis commands ask
// for it.
void ReturnLargeBlocksWhenFreed();

}  // namespace cli::app
