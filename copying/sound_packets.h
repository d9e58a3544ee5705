// One file's sound track as packets, read in order without decoding: what a
// smart render copies where clip1's sound needs no change. Each packet
// comes as the demuxer gives it, its side data kept (the samples its
// decoder skips: AAC's priming, as an MP4 edit list or the encoder states it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libav/libav_handles.h"

struct AVCodecParameters;
struct AVPacket;

namespace cli::copying {

class SoundPackets {
 public:
  // Sound track `audio_track` (from 1, as --audio-track counts them) of
  // `path`, and its first packet. Throws std::runtime_error naming the file
  // where it cannot be read.
  SoundPackets(const std::string& path, int audio_track);
  ~SoundPackets();

  // Whether the file has that track, with a first packet that is timed;
  // nothing else holds without it.
  bool found() const { return found_; }
  const AVCodecParameters* parameters() const { return parameters_.get(); }
  int64_t time_base_num() const { return time_base_num_; }
  int64_t time_base_den() const { return time_base_den_; }
  // The first sample's time in the stream's time base: the first packet's
  // timestamp on by the samples its decoder skips, or by its length where
  // an edit list drops it whole.
  int64_t first_sample() const { return first_sample_; }

  // The next packet in the file's order, its timestamps as stored, or
  // nullptr after the last. The packet is the reader's: a caller may take
  // its reference (av_packet_move_ref, av_interleaved_write_frame) before
  // Advance.
  AVPacket* next() { return ended_ ? nullptr : packet_.get(); }
  // Reads the packet after next(). Throws std::runtime_error naming the
  // file where it cannot be read on.
  void Advance();

 private:
  std::string path_;
  libav::InputContextPtr format_;
  int stream_ = -1;
  bool found_ = false;
  bool ended_ = true;
  int64_t time_base_num_ = 1, time_base_den_ = 1;
  std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> parameters_;
  int64_t first_sample_ = 0;
  int64_t last_end_ = 0;      // where the packet before ended: the time of one that states none
  bool stated_time_ = false;  // next() came with a time of its own
  libav::PacketPtr packet_;
};

}  // namespace cli::copying
