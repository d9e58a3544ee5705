// A count with its noun, in the singular where there is one: "1 frame",
// "0 frames", "2 switch points".
#pragma once

#include <cstdint>
#include <string>

namespace cli::common {

// `noun` is the singular; the plural adds an s.
std::string Counted(int64_t count, const std::string& noun);

}  // namespace cli::common
