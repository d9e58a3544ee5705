// Writers of the rendered result: Matroska, MP4, MOV, WebM or NUT through
// libavformat, or YUV4MPEG2 for piping into any encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/picture_tags.h"
#include "frameserver/frames.h"

namespace cli {

class OutputStream;

// kWebm is VP9 with Opus; kNut is only for pipes (-o - --container nut).
enum class Container { kMatroska, kMp4, kY4m, kMov, kWebm, kNut };

struct WriterSettings {
  std::string video_codec = "x264";  // x264 or ffv1
  int crf = 18;                      // x264 quality: lower is better
  std::string preset = "medium";     // x264 speed preset
  std::string audio_codec = "flac";  // Matroska: flac or pcm; MP4 always takes AAC
  PictureTags tags;                  // written into the video stream as they are
};

class MediaWriter {
 public:
  virtual ~MediaWriter() = default;
  // Frames in order, of the format that the writer was opened with. The
  // writer may keep a reference to a frame until the encoder is through with it.
  virtual void WriteFrame(const PVideoFrame& frame) = 0;
  // Interleaved 16-bit samples, all channels; ignored when there is no audio.
  virtual void WriteAudio(const int16_t* samples, int64_t count) = 0;
  // Flushes the encoders and closes the file. Until then the output is incomplete.
  virtual void Finish() = 0;
};

// The container that a path's extension names ("-" is YUV4MPEG2 to
// standard output); throws std::invalid_argument for any other extension.
Container ContainerOf(const std::string& path);

// The container's file extension (".mkv") and libavformat's name for it.
const char* ExtensionOf(Container container);
const char* LibavFormatName(Container container);

}  // namespace cli
