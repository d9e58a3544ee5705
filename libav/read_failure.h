// Reads of a file's packets that fail before its end. av_read_frame gives
// AVERROR_EOF at the end of a file and other errors where the file cannot
// be read on (an I/O error, a damaged stretch the demuxer gives up on):
// those stop the read as the end does, but are told with the time reached,
// since what follows is then silence.
#pragma once

#include <string>

struct AVFormatContext;
struct AVPacket;

namespace cli::libav {

// The next packet, as av_read_frame gives it, read on where the demuxer asks
// to be called again (AVERROR(EAGAIN): an MPEG transport stream finds no
// sync byte in a stretch of junk, with more of the file after it) for as
// long as the read moves on through the file. Returns av_read_frame's last
// result.
int ReadFrame(AVFormatContext* format, AVPacket* packet);

enum class PacketRead {
  kPacket,   // a packet was read
  kEnd,      // the end of the file
  kFailure,  // the file cannot be read on
};

// What av_read_frame's result means to a read loop.
PacketRead PacketReadOf(int result);

// The warning for a read of a file's sound that failed `seconds` after
// sample 0 with libav's `error`, naming the file.
std::string ReadFailureWarning(const std::string& path, double seconds, int error);

}  // namespace cli::libav
