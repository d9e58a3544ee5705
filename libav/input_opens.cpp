#include "libav/input_opens.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <mutex>

#include "libav/libav_file_name.h"

namespace cli {
namespace {

// Inputs are opened on several threads.
std::mutex counts_mutex;
std::map<std::string, InputOpenCount> counts;

InputOpenCount& CountOf(const std::string& path) { return counts[path]; }

}  // namespace

int OpenInput(AVFormatContext** format, const std::string& path, InputPurpose purpose) {
  {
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

std::map<std::string, InputOpenCount> InputOpenCounts() {
  std::lock_guard<std::mutex> lock(counts_mutex);
  return counts;
}

void ClearInputOpenCounts() {
  std::lock_guard<std::mutex> lock(counts_mutex);
  counts.clear();
}

}  // namespace cli
