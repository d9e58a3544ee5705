// A file's first video or sound stream as ffmpeg's own decoders give it,
// with one thread and in the decoder's own format: what the command's
// output is compared with where nothing may be lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "libav/libav_handles.h"

namespace testing_support {

// Throws std::runtime_error naming `what` with libav's reason where `error` is negative.
void CheckLibav(int error, const std::string& what);

// The file opened with its streams found, and its first stream of `type`.
// Throws std::runtime_error where it cannot be read or has no such stream.
struct OpenedStream {
  cli::libav::InputContextPtr format;
  int index = -1;
};
OpenedStream OpenBestStream(const std::string& path, AVMediaType type);

struct DecodedPictures {
  std::string pixel_format;         // libav's name: yuv422p10le
  std::vector<std::string> frames;  // each frame's planes one after another, rows without padding
  std::vector<int64_t> times;       // each frame's time (libav's best effort), in time_base
  AVRational time_base{1, 1};       // the stream's, seconds a tick
};
// Throws std::runtime_error.
DecodedPictures DecodedPicturesOf(const std::string& path);

struct DecodedSound {
  std::string codec;          // the stream's codec: pcm_s24le, flac
  std::string sample_format;  // the decoder's: s16, s32
  int bits = 0;               // the stream's bits per raw (else coded) sample; 0 where not said
  int channels = 0;
  std::vector<int32_t> samples;  // interleaved, each with its bits at the top (16-bit shifted up)
};
// Throws std::runtime_error.
DecodedSound DecodedSoundOf(const std::string& path);

}  // namespace testing_support
