// Standard input, output and error as the command finds them.
#pragma once

namespace cli::common {

// Puts /dev/null, opened for reading only, on each of the standard
// descriptors that was closed when the command started (`>&-`): no file the
// command opens takes its number then, so that nothing meant for standard
// output lands in an output or a cache entry, and a write to it fails
// (EBADF) as a write to the closed descriptor would.
void HoldClosedStandardDescriptors();

}  // namespace cli::common
