// Matroska, MP4, MOV, WebM and NUT output through libavformat and libavcodec,
// written through an OutputStream.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libav/libav_handles.h"
#include "output/media_writer.h"
#include "output/ordered_work.h"
#include "output/output_stream.h"

struct AVCodecParameters;
struct AVPacket;
struct AVStream;

namespace cli::output {

class LibavWriter : public MediaWriter {
 public:
  // Writes to `out`, borrowed: it must outlive the writer. Throws
  // std::runtime_error naming the output; nothing is left allocated.
  // With `copied_video`, the video is not encoded: the stream is described
  // by those parameters and takes coded packets through WriteVideoPacket.
  // With `copied_audio`, likewise the sound (where vi has sound): described
  // by those parameters, it takes coded packets through WriteAudioPacket.
  LibavWriter(OutputStream& out, Container container, const VideoInfo& vi, const WriterSettings& settings,
              const AVCodecParameters* copied_video = nullptr, const AVCodecParameters* copied_audio = nullptr);
  ~LibavWriter() override;

  // A coded packet of the copied video, its timestamps in frames of the
  // clip's rate, in decoding order. Only with `copied_video`.
  void WriteVideoPacket(AVPacket* packet);
  // A coded packet of the copied sound, its timestamps on the output's
  // timeline in ticks of time_base_num / time_base_den seconds, in the
  // order of its file. Only with `copied_audio`.
  void WriteAudioPacket(AVPacket* packet, int time_base_num, int time_base_den);

  void WriteFrame(const PVideoFrame& frame) override;
  // Encoded on a thread of its own, beside the pictures; a failure there is
  // raised by a later call.
  void WriteAudio(const void* samples, int64_t count) override;
  void Finish() override;

 private:
  struct Encoder;
  void OpenVideo(const WriterSettings& settings, bool global_header);
  void AddCopiedVideo(const AVCodecParameters* parameters, Container container, const probe::PictureTags& tags);
  void OpenAudio(const char* codec_name, int sample_bits, bool global_header);
  void AddCopiedAudio(const AVCodecParameters* parameters, Container container);
  void OpenOutput(Container container);
  void EncodeAudio(const void* samples, int64_t count);  // on sound_work_'s thread
  void SendAudio(int samples);   // from pending_audio_ at pending_start_
  void Resample(const int32_t* samples, int count);  // onto pending_audio_; nullptr flushes
  // Writes every packet the encoder has ready, through `packet` (the video's
  // and the sound's own, each encoder on its own thread).
  void Drain(Encoder& encoder, AVPacket* packet);
  // Hands a packet to the muxer, one thread at a time; libav's result.
  int Mux(AVPacket* packet);
  [[noreturn]] void Fail(const std::string& what, int error) const;
  static int WritePacket(void* writer, uint8_t* data, int size);
  static int64_t SeekOutput(void* writer, int64_t offset, int whence);

  OutputStream& out_;
  VideoInfo vi_;
  frameserver::HandedFormat native_format_;  // of the frames, as WriterSettings::native_format
  int field_order_ = 0;                      // interlaced pictures' AVFieldOrder; 0 for any other
  std::exception_ptr output_failure_;        // what the stream raised inside a libav callback
  libav::AvioContextPtr io_;                 // outlives format_, which writes through it
  libav::FormatContextPtr format_;
  std::unique_ptr<Encoder> video_;
  std::unique_ptr<Encoder> audio_;
  libav::ScalerPtr scaler_;
  libav::ResamplerPtr resampler_;  // for Opus, where the sound's rate is not one of its own
  libav::PacketPtr packet_;
  libav::PacketPtr sound_packet_;  // sound_work_'s
  mutable std::mutex muxing_;      // the muxer and the output are written one thread at a time
  bool copied_video_ = false;  // the video takes coded packets, timed in frames of vi_'s rate
  AVStream* copied_audio_ = nullptr;  // the sound's stream where it takes coded packets; owned by format_
  int64_t frames_written_ = 0;
  int64_t samples_written_ = 0;
  // Interleaved samples, encoded up to pending_start_, each as a 32-bit
  // value with the sound's bits at the top (16-bit sound shifted up).
  std::vector<int32_t> pending_audio_;
  std::vector<int32_t> widened_;  // 16-bit sound as it is taken in, before it is pending
  size_t pending_start_ = 0;
  bool finished_ = false;
  // Encodes the sound beside the pictures, where the sound is encoded; last:
  // stopped before anything it uses goes.
  std::unique_ptr<OrderedWork> sound_work_;
};

}  // namespace cli::output
