// How the process's allocator keeps freed memory.
#pragma once

namespace cli::app {

// Large blocks (128 KiB and up) are handed back to the system when freed.
// glibc otherwise raises that threshold to the largest block freed so far,
// after which such blocks stay in each thread's heap: the analysis's
// decoders, one set per core, allocate and free many such blocks (a
// decoder per chunk of sound), and the process grew by a third. It costs
// some system time where big blocks are allocated per frame, as a render's
// are: only the analysis commands ask for it.
void ReturnLargeBlocksWhenFreed();

}  // namespace cli::app
