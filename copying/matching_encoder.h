// An x264 or x265 encoder set to write what a camera's H.264 or HEVC stream
// has: its profile (no higher), level (H.264), size, pixel format, colour
// tags and sample aspect, so that its pictures join the camera's copied
// packets in one stream. Its packets come out length-prefixed as MP4 and
// Matroska keep them, each IDR picture with its own parameter sets before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libav/libav_handles.h"
#include "output/media_writer.h"

struct AVCodecParameters;

namespace cli::copying {

// The encoder's name of an H.264 or HEVC profile (libavcodec's codec id and
// profile number): x264's, or x265's; "" where x265 picks it from the
// pixel format (HEVC's range extensions); nullptr for one neither writes.
const char* EncoderProfileName(int codec_id, int profile);

// Annex B NAL units (start codes) as the same units, each with its length
// before it in `length_size` bytes.
std::vector<uint8_t> LengthPrefixed(const uint8_t* data, int size, int length_size);

class MatchingEncoder {
 public:
  // For pictures like `source`'s at `fps` (num/den), x264's quality and speed
  // from `settings`; x264's SPS and PPS under `set_id` (0 to 31, -1: its
  // own), x265's VPS, SPS and PPS under kHevcRewrittenSetId where `set_id`
  // is that (rewritten, x265 taking none), so that they replace none of the
  // camera's. Throws std::runtime_error naming `output`.
  MatchingEncoder(const AVCodecParameters* source, int64_t fps_num, int64_t fps_den,
                  const output::WriterSettings& settings, int length_size, const std::string& output, int set_id = -1);
  ~MatchingEncoder();

  // How many pictures at most a packet comes ahead of its picture's turn.
  int reorder_delay() const;
  // The encoder's parameter sets, as every IDR picture has them before it,
  // each after its length in 4 bytes.
  std::vector<uint8_t> headers() const;

  // The next picture, in presentation order (its timestamp is ignored);
  // `idr`: coded as an IDR picture, which nothing after it refers across.
  void Send(const AVFrame* picture, bool idr = false);
  // No more pictures: what the encoder holds comes out.
  void Finish();
  // The next packet in decoding order, its pts counted in pictures sent
  // from 0; false when none is ready.
  bool Receive(AVPacket* packet);

 private:
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string output_;
  int length_size_;
  bool rewrite_hevc_ids_ = false;
  libav::CodecContextPtr context_;
  libav::FramePtr frame_;
  int64_t sent_ = 0;
  int reorder_delay_ = 0;
};

}  // namespace cli::copying
