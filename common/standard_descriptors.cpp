#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

namespace cli::common {

void HoldClosedStandardDescriptors() {
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0) continue;
    // The lowest free number: this one, since those below it are open.
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != descriptor) close(held);
  }
}

}  // namespace cli::common
