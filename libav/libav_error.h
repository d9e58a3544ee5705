// libav's error codes as text, for the command's messages.
#pragma once

#include <string>

namespace cli::libav {

// av_strerror's text for a libav error code ("Invalid data found when
// processing input", ...).
std::string LibavErrorText(int error);

}  // namespace cli::libav
