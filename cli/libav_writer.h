// Matroska, MP4, MOV, WebM and NUT output through libavformat and libavcodec,
// to a file or, for "-", to standard output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/media_writer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace cli {

class LibavWriter : public MediaWriter {
 public:
  LibavWriter(const std::string& path, Container container, const VideoInfo& vi, const WriterSettings& settings);
  ~LibavWriter() override;

  void WriteFrame(const PVideoFrame& frame) override;
  void WriteAudio(const int16_t* samples, int64_t count) override;
  void Finish() override;

 private:
  struct Encoder;
  void OpenVideo(const WriterSettings& settings, bool global_header);
  void OpenAudio(const std::string& codec_name, bool global_header);
  void SendAudio(int samples);  // from the front of pending_audio_
  void Resample(const int16_t* samples, int count);  // onto pending_audio_; nullptr flushes
  void Drain(Encoder& encoder);  // writes every packet the encoder has ready
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string path_;
  VideoInfo vi_;
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<Encoder> video_;
  std::unique_ptr<Encoder> audio_;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;  // for Opus, where the sound's rate is not one of its own
  AVPacket* packet_ = nullptr;
  int64_t frames_written_ = 0;
  int64_t samples_written_ = 0;
  std::vector<int16_t> pending_audio_;  // interleaved samples not yet encoded
  bool header_written_ = false;
  bool finished_ = false;
};

}  // namespace cli
