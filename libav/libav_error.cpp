/*
 * Fills a zeroed stack buffer with av_strerror and returns a copy as a string.
 */
#include "libav/libav_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace cli::libav {

std::string LibavErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace cli::libav
