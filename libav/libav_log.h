// libav's log as the command's own lines. The command reports every read,
// decode or write that fails with the file's name (and a damaged stretch of
// sound with its time), so of libav's messages only those it cannot tell
// otherwise are kept: fatal ones, and an encoder's or muxer's errors, which
// say why the output could not be written. Banners (libdav1d's version
// line), notes and warnings are dropped. VARNELLO_LIBAV_LOG=LEVEL (quiet,
// panic, fatal, error, warning, info, verbose, debug, trace) prints libav's
// own lines up to that level instead, as libav words them.
#pragma once

#include <optional>
#include <string>

namespace cli::libav {

// What libav says about where a message comes from (AVClass).
struct LibavSource {
  std::string name;  // "libx264", "mp4", "h264"; "" when none
  int category = 0;  // AVClassCategory
};

// The warning text (after "varnello: warning: ") for one of libav's
// messages at `level`, or nothing where it is dropped.
std::optional<std::string> LibavLogLine(int level, const LibavSource& source, const std::string& message);

// libav's level for a name of VARNELLO_LIBAV_LOG's, or nothing.
std::optional<int> LibavLevelNamed(const std::string& name);

// While one lives, libav's messages from this thread are dropped: for a
// trial whose failure is only an answer (whether a muxer takes a stream).
class LibavLogSilenced {
 public:
  LibavLogSilenced();
  ~LibavLogSilenced();
  LibavLogSilenced(const LibavLogSilenced&) = delete;
  LibavLogSilenced& operator=(const LibavLogSilenced&) = delete;
};

// Installs the log callback for the whole process, once; reads
// VARNELLO_LIBAV_LOG (a value it does not know is warned about and ignored).
void InstallLibavLog();

// Sets libav's log level to quiet, once, as FFMS2 and the writer do: what
// goes wrong in a file is told with the file's name instead, and what libav
// still sends goes through the command's log callback,
// which keeps only what the command cannot tell itself.
void QuietLibav();

}  // namespace cli::libav
