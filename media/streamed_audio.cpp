#include "media/streamed_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/clock_time.h"
#include "common/interrupt.h"
#include "media/libav_error.h"
#include "media/libav_file_name.h"
#include "media/libav_handles.h"
#include "media/read_failure.h"

namespace cli {

struct StreamedAudio::Handles {
  InputContextPtr format;
  CodecContextPtr codec;
  ResamplerPtr resampler;
  PacketPtr packet{av_packet_alloc()};
  FramePtr frame{av_frame_alloc()};
  std::vector<int16_t> converted;
  AVRational time_base{1, 1};
};

StreamedAudio::StreamedAudio(const std::string& path, int stream, std::optional<double> zero_seconds,
                             bool mix_to_mono)
    : path_(path), stream_(stream), zero_seconds_(zero_seconds), mix_to_mono_(mix_to_mono) {
  Restart();
  scanning_ = true;
  while (DecodeMore()) ThrowIfInterrupted();
  scanning_ = false;
  samples_ = std::max<int64_t>(samples_placed_.next_position(), 0);
  Restart();
}

StreamedAudio::~StreamedAudio() = default;

void StreamedAudio::Fail(const std::string& what, int error) const {
  throw std::runtime_error(path_ + ": " + what + (error < 0 ? " (" + LibavErrorText(error) + ")" : ""));
}

void StreamedAudio::Restart() {
  auto handles = std::make_unique<Handles>();
  AVFormatContext* opened = nullptr;
  int error = avformat_open_input(&opened, LibavFileName(path_).c_str(), nullptr, nullptr);
  if (error < 0) Fail("cannot be read", error);
  handles->format.reset(opened);
  if ((error = avformat_find_stream_info(opened, nullptr)) < 0) Fail("cannot be read", error);
  if (stream_ < 0 || stream_ >= static_cast<int>(opened->nb_streams)) Fail("has no such audio track", 0);
  const AVStream* stream = opened->streams[stream_];
  handles->time_base = stream->time_base;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) Fail("its audio cannot be decoded", 0);
  handles->codec.reset(avcodec_alloc_context3(decoder));
  AVCodecContext* codec = handles->codec.get();
  if ((error = avcodec_parameters_to_context(codec, stream->codecpar)) < 0) Fail("its audio cannot be decoded", error);
  codec->pkt_timebase = stream->time_base;
  if ((error = avcodec_open2(codec, decoder, nullptr)) < 0) Fail("its audio cannot be decoded", error);
  sample_rate_ = codec->sample_rate;
  channels_ = mix_to_mono_ ? 1 : codec->ch_layout.nb_channels;
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, channels_);
  SwrContext* resampler = nullptr;
  error = swr_alloc_set_opts2(&resampler, &out_layout, AV_SAMPLE_FMT_S16, sample_rate_, &codec->ch_layout,
                              codec->sample_fmt, sample_rate_, 0, nullptr);
  handles->resampler.reset(resampler);
  if (error < 0 || (error = swr_init(resampler)) < 0) Fail("its audio cannot be converted", error);
  handles_ = std::move(handles);
  samples_placed_.Reset(channels_, sample_rate_);
  ended_ = false;
}

void StreamedAudio::NoteDamage(double start, double end) {
  if (!scanning_) return;
  start -= zero_seconds_.value_or(start);
  end = std::max(end - zero_seconds_.value_or(end), start);
  if (!damaged_.empty() && start <= damaged_.back().end + kSoundJoinSeconds)
    damaged_.back().end = std::max(damaged_.back().end, end);
  else
    damaged_.push_back({start, end});
}

bool StreamedAudio::DecodeMore() {
  if (ended_) return false;
  Handles& h = *handles_;
  AVPacket* packet = h.packet.get();
  int error = 0;
  for (;;) {
    error = ReadFrame(h.format.get(), packet);
    if (error < 0 || packet->stream_index == stream_) break;
    av_packet_unref(packet);
  }
  const bool at_end = error < 0;
  // A read error ends the sound as the file's end does, and is told.
  if (scanning_ && PacketReadOf(error) == PacketRead::kFailure && !read_failure_) {
    read_failure_ = std::max(static_cast<double>(samples_placed_.next_position()) / sample_rate_, 0.0);
    read_failure_error_ = error;
  }
  double packet_start = 0, packet_end = 0;
  if (!at_end) {
    packet_start = packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * av_q2d(h.time_base);
    packet_end = packet_start + packet->duration * av_q2d(h.time_base);
    error = avcodec_send_packet(h.codec.get(), packet);
    av_packet_unref(packet);
    if (error < 0 && error != AVERROR(EAGAIN)) NoteDamage(packet_start, packet_end);
  } else {
    avcodec_send_packet(h.codec.get(), nullptr);
  }
  AVFrame* frame = h.frame.get();
  for (;;) {
    error = avcodec_receive_frame(h.codec.get(), frame);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
    if (error < 0) {
      NoteDamage(packet_start, packet_end);
      if (at_end) break;
      continue;
    }
    int64_t position = samples_placed_.next_position();
    if (frame->pts != AV_NOPTS_VALUE) {
      const double seconds = frame->pts * av_q2d(h.time_base);
      if (!zero_seconds_) zero_seconds_ = seconds;
      position = std::llround((seconds - *zero_seconds_) * sample_rate_);
    }
    h.converted.resize(static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels_));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(h.converted.data())};
    const int converted = swr_convert(h.resampler.get(), out, frame->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    av_frame_unref(frame);
    if (converted < 0) Fail("its audio cannot be converted", converted);
    // A stretch the timestamps skip: with damage in it or at its start, the
    // packets the demuxer dropped around the damage (too garbled to be
    // read) are part of it, told as one damaged stretch; without, a gap.
    const int64_t sound_end = samples_placed_.next_position();
    const double end_seconds = static_cast<double>(sound_end) / sample_rate_;
    const double start_seconds = static_cast<double>(position) / sample_rate_;
    const bool damaged = !damaged_.empty() && damaged_.back().end >= end_seconds - kSoundJoinSeconds;
    const bool skips = position - sound_end > static_cast<int64_t>(kSoundJoinSeconds * sample_rate_);
    if (scanning_ && skips && damaged) {
      TimeStretch silent{end_seconds, start_seconds};
      while (!damaged_.empty() && damaged_.back().end >= end_seconds - kSoundJoinSeconds) {
        silent.start = std::min(silent.start, damaged_.back().start);
        silent.end = std::max(silent.end, damaged_.back().end);
        damaged_.pop_back();
      }
      damaged_.push_back(silent);
    } else if (scanning_ && skips) {
      gaps_.push_back({end_seconds, start_seconds});
    }
    samples_placed_.Place(position, h.converted.data(), converted, !scanning_);
  }
  if (at_end) ended_ = true;
  return !ended_;
}

void StreamedAudio::Read(int16_t* out, int64_t start, int64_t count) {
  samples_placed_.Read(out, start, count, [this] { Restart(); }, [this] { return DecodeMore(); });
}

std::string DamagedSoundWarning(const std::string& path, const TimeStretch& stretch) {
  return path + ": damaged sound from " + ClockTime(stretch.start) + " to " + ClockTime(stretch.end) +
         " skipped; it is silent there";
}

}  // namespace cli
