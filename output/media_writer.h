// Writers of the rendered result: Matroska, MP4, MOV, WebM or NUT through
// libavformat, or YUV4MPEG2 for piping into any encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frameserver/frames.h"
#include "frameserver/handed_format.h"
#include "probe/picture_tags.h"

namespace cli::output {

class OutputStream;

// kWebm is VP9 with Opus; kNut is only for pipes (-o - --container nut).
enum class Container { kMatroska, kMp4, kY4m, kMov, kWebm, kNut };

struct WriterSettings {
  std::string video_codec = "x264";  // x264 or ffv1
  int crf = 18;                      // x264 quality: lower is better
  std::string preset = "medium";     // x264 speed preset
  std::string audio_codec = "flac";  // Matroska: flac or pcm; MP4 always takes AAC
  // Written into the video stream as they are; interlaced pictures (a
  // field_order of 2 to 5) are coded and marked so, any others as progressive
  // pictures always were.
  probe::PictureTags tags;
  // The format of the frames handed to the writer, their
  // VideoFrame::native_format: the clip's pixel type, or libav's pixel
  // format, in which they are encoded (or written) as they are. Every frame
  // must be in it.
  frameserver::HandedFormat native_format;
  // The significant bits of the sound's samples: 16 for SAMPLE_INT16; 24 or
  // 32 for SAMPLE_INT32, the value in the top bits (16 there stands for 32).
  // FLAC keeps up to 24 of them, PCM all; AAC and Opus take what they take.
  int sample_bits = 16;
  // The sound is a recording's own LPCM, no codec asked for: it stays PCM
  // of its depth where the container takes that (.mkv, .mov, NUT).
  bool keep_pcm = false;
  // The timecode of the first frame, "HH:MM:SS:FF" (";" before the frames:
  // drop-frame), as the video stream's "timecode" tag: MP4 and MOV write it
  // as a timecode track, Matroska as a TIMECODE tag. Empty: none.
  std::string timecode;
};

class MediaWriter {
 public:
  virtual ~MediaWriter() = default;
  // Frames in order, of the format that the writer was opened with. The
  // writer may keep a reference to a frame until the encoder is through with it.
  virtual void WriteFrame(const PVideoFrame& frame) = 0;
  // `count` interleaved samples of every channel, of the clip's sample type
  // (SAMPLE_INT16 or SAMPLE_INT32); ignored when there is no audio.
  virtual void WriteAudio(const void* samples, int64_t count) = 0;
  // Flushes the encoders and closes the file. Until then the output is incomplete.
  virtual void Finish() = 0;
};

// The container that a path's extension names ("-" is YUV4MPEG2 to
// standard output); throws std::invalid_argument for any other extension.
Container ContainerOf(const std::string& path);

// The container's file extension (".mkv") and libavformat's name for it.
const char* ExtensionOf(Container container);
const char* LibavFormatName(Container container);

}  // namespace cli::output
