// How many threads a source may decode with: the cores this process may run
// on (for the codecs whose threads give the frames that one thread gives,
// probe/camera_rules.h).
#pragma once

namespace cli::common {

// The cores in this process's affinity mask (which taskset and container
// limits narrow), not the machine's count; at least 1.
int AllowedCores();

}  // namespace cli::common
