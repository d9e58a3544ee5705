/*
 * Only a count of exactly 1 stays singular; 0 and -1 take the s.
 */
#include "common/counted.h"

namespace cli::common {

std::string Counted(int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace cli::common
