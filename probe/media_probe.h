// What a file holds, as libavformat reads it once: its container, its
// streams and their parameters, its length, the header's timecode and field
// order, and where FFMS2 times the pictures by decoding, when the first one
// is shown and decoded. Every reader takes these facts from here; the file
// is opened again only to read its packets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "probe/file_timecode.h"
#include "probe/picture_clock.h"

namespace cli::probe {

// A stream once libavformat has read into it (avformat_find_stream_info).
struct ProbedStream {
  int type = -1;                  // AVMediaType
  int codec_id = 0;               // AVCodecID
  bool attached_picture = false;  // cover art, no video
  int time_base_num = 0, time_base_den = 1;
  int field_order = 0;    // AVFieldOrder
  int pixel_format = -1;  // AVPixelFormat of a video stream
  int bits_per_raw_sample = 0, bits_per_coded_sample = 0;
  int sample_rate = 0, channels = 0;
  // A video stream's sample aspect ratio as libav guesses it: the
  // container's where it gives one, else the stream's own; 0:1 unsaid.
  int sample_aspect_num = 0, sample_aspect_den = 1;
};

struct MediaProbe {
  std::string path;
  // libavformat opened the file: the container and the header's tags are known.
  bool opened = false;
  // libav's error where it could not open the file or read its streams; 0 otherwise.
  int error = 0;
  std::string container;                 // the demuxer's name, "matroska,webm"
  std::optional<FileTimecode> timecode;  // a video stream's tag, then any stream's, then the file's
  int header_field_order = 0;            // the first video stream's as the header has it, before any packet
  // A Broadcast Wave file's time reference (its bext chunk): its first
  // sample's time, in samples since midnight at its own rate.
  std::optional<int64_t> time_reference;
  // Its streams were read (avformat_find_stream_info succeeded): what follows is known.
  bool streams_read = false;
  std::vector<ProbedStream> streams;  // by stream index, which FFMS2 numbers its tracks by
  int64_t duration = 0;               // in AV_TIME_BASE units; 0 or less: not given
  // For the containers FFMS2 times by decoding, the first video stream's
  // first picture (nullopt where its packets give no times); -1 elsewhere.
  int first_picture_stream = -1;
  std::optional<FirstPictureStamps> first_picture;

  // The stream, or nullptr where there is no such stream or it was not read.
  const ProbedStream* stream(int index) const;
  // The first sound stream's channels; 0 where it has none (or none was read).
  int first_audio_channels() const;
};

// The probe of the file at `path`: made once per run while the file stays
// as it was (probes are kept by path, and made again once the file's size or
// times of change differ). Safe on several threads at once.
std::shared_ptr<const MediaProbe> ProbeMedia(const std::string& path);

}  // namespace cli::probe
