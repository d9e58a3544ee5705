#include "copying/sound_packets.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "libav/input_opens.h"
#include "libav/libav_error.h"
#include "libav/read_failure.h"

namespace cli::copying {
namespace {

void FreeParameters(AVCodecParameters* parameters) { avcodec_parameters_free(&parameters); }

// The samples that the decoder skips at the start of a packet (AV_PKT_DATA_SKIP_SAMPLES), 0 for none.
int64_t SkippedSamples(const AVPacket* packet) {
  size_t size = 0;
  const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
  return data && size >= 4 ? static_cast<int64_t>(AV_RL32(data)) : 0;
}

}  // namespace

SoundPackets::SoundPackets(const std::string& path, int audio_track)
    : path_(path), parameters_(avcodec_parameters_alloc(), FreeParameters) {
  if (!parameters_) throw std::runtime_error(path + ": cannot hold its sound's description");
  format_ = libav::OpenForPackets(path, true);
  AVFormatContext* opened = format_.get();
  // The tracks are counted as FFMS2 counts them: the sound streams in order.
  int tracks = 0;
  for (unsigned i = 0; i < opened->nb_streams && stream_ < 0; ++i)
    if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++tracks == audio_track)
      stream_ = static_cast<int>(i);
  if (stream_ < 0) return;
  libav::DiscardAllStreamsBut(opened, stream_);
  const AVStream* sound = opened->streams[stream_];
  if (avcodec_parameters_copy(parameters_.get(), sound->codecpar) < 0)
    throw std::runtime_error(path + ": cannot hold its sound's description");
  time_base_num_ = sound->time_base.num;
  time_base_den_ = sound->time_base.den;
  packet_.reset(av_packet_alloc());
  if (!packet_) throw std::runtime_error(path + ": cannot hold a packet");
  ended_ = false;
  Advance();
  if (ended_) return;
  const AVPacket* first = packet_.get();
  // Untimed: the sound cannot be placed as the packets stand.
  if (!stated_time_ || parameters_->sample_rate <= 0) return;
  // The samples the decoder skips from the first packet on (an MP4 edit
  // list's start: AAC's priming), and a first packet that the edit list
  // drops whole, decoded only for what follows.
  const int64_t skipped =
      av_rescale_q(SkippedSamples(first), AVRational{1, parameters_->sample_rate}, sound->time_base);
  first_sample_ = first->pts + std::max<int64_t>(skipped, first->flags & AV_PKT_FLAG_DISCARD ? first->duration : 0);
  found_ = true;
}

SoundPackets::~SoundPackets() = default;

void SoundPackets::Advance() {
  if (ended_) return;
  AVPacket* packet = packet_.get();
  av_packet_unref(packet);
  for (;;) {
    const int error = libav::ReadFrame(format_.get(), packet);
    if (libav::PacketReadOf(error) == libav::PacketRead::kFailure)
      throw std::runtime_error(path_ + ": cannot be read (" + libav::LibavErrorText(error) + ")");
    if (error < 0) {
      ended_ = true;
      return;
    }
    if (packet->stream_index == stream_) break;
    av_packet_unref(packet);
  }
  stated_time_ = packet->pts != AV_NOPTS_VALUE || packet->dts != AV_NOPTS_VALUE;
  // A packet without a time follows the one before it.
  if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts != AV_NOPTS_VALUE ? packet->dts : last_end_;
  if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
  last_end_ = packet->pts + packet->duration;
  packet->pos = -1;
}

}  // namespace cli::copying
