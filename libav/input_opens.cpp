/*
 * Puts a count in front of libavformat's opening and stream reading calls, kept by path in one map
 * under a mutex. Each count is made before its call, so failed attempts are included.
 */
#include "libav/input_opens.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <mutex>
#include <stdexcept>

#include "libav/libav_error.h"
#include "libav/libav_file_name.h"

namespace cli::libav {
namespace {

// Inputs are opened on several threads.
std::mutex counts_mutex;
std::map<std::string, InputOpenCount> counts;

// The caller holds counts_mutex. A path not seen before starts with zero counts.
InputOpenCount& CountOf(const std::string& path) { return counts[path]; }

}  // namespace

int OpenInput(AVFormatContext** format, const std::string& path, InputPurpose purpose) {
  {
    // Held for the count alone, so a slow open does not block other threads.
    std::lock_guard<std::mutex> lock(counts_mutex);
    InputOpenCount& count = CountOf(path);
    ++(purpose == InputPurpose::kProbe ? count.probes : count.packet_reads);
  }
  return avformat_open_input(format, LibavFileName(path).c_str(), nullptr, nullptr);
}

int FindStreamInfo(AVFormatContext* format, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(counts_mutex);
    ++CountOf(path).stream_info_reads;
  }
  return avformat_find_stream_info(format, nullptr);
}

InputContextPtr OpenForPackets(const std::string& path, bool read_streams) {
  AVFormatContext* opened = nullptr;
  int error = OpenInput(&opened, path, InputPurpose::kPackets);
  // Owned before the streams are read, so a failure there closes the input when the exception is
  // thrown.
  InputContextPtr format(error < 0 ? nullptr : opened);
  if (error >= 0 && read_streams) error = FindStreamInfo(opened, path);
  if (error < 0) throw std::runtime_error(path + ": cannot be read (" + LibavErrorText(error) + ")");
  return format;
}

void DiscardAllStreamsBut(AVFormatContext* format, int kept) {
  // A `kept` that matches no stream, such as -1, discards them all.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != kept) format->streams[i]->discard = AVDISCARD_ALL;
}

std::map<std::string, InputOpenCount> InputOpenCounts() {
  std::lock_guard<std::mutex> lock(counts_mutex);
  // Copied while the lock is held.
  return counts;
}

void ClearInputOpenCounts() {
  std::lock_guard<std::mutex> lock(counts_mutex);
  counts.clear();
}

}  // namespace cli::libav
