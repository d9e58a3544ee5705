// Every input file that libavformat reads is opened here, and counted: a
// file is probed once per run for what it holds, and opened again only to
// read its packets. The counts let a test hold a render to that.
#pragma once

#include <map>
#include <string>

#include "libav/libav_handles.h"

struct AVFormatContext;

namespace cli::libav {

// Why a file is opened: to learn what it holds (its container and streams),
// or to read its packets (seeking, decoding, copying).
enum class InputPurpose { kProbe, kPackets };

// avformat_open_input of the file at `path` (named as libav takes it) into
// `*format`, which may hold a context already given a reader of its own.
// libav's result.
int OpenInput(AVFormatContext** format, const std::string& path, InputPurpose purpose);

// avformat_find_stream_info of a context opened for `path`: libav's result.
int FindStreamInfo(AVFormatContext* format, const std::string& path);

// The file opened to read its packets; its streams read through first
// where `read_streams`, as the packets' times and the decoders' parameters
// of some containers are known only then. Throws std::runtime_error
// "PATH: cannot be read (libav's reason)".
InputContextPtr OpenForPackets(const std::string& path, bool read_streams);

// Every stream but `kept` discarded: the demuxer hands on only its packets.
void DiscardAllStreamsBut(AVFormatContext* format, int kept);

// How often each file was opened, by purpose, and how often its streams
// were read through with avformat_find_stream_info.
struct InputOpenCount {
  int probes = 0;
  int packet_reads = 0;
  int stream_info_reads = 0;
};
// Since the process started or the counts were last cleared, by path.
std::map<std::string, InputOpenCount> InputOpenCounts();
void ClearInputOpenCounts();

}  // namespace cli::libav
