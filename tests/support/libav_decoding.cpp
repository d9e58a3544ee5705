/*
 * Opens media files through libav and decodes one stream into memory for comparison. Decode takes
 * the stream that OpenBestStream picks, runs the packet loop and lends each frame to a callback;
 * DecodedPicturesOf and DecodedSoundOf supply callbacks that gather pictures or samples.
 * CheckLibav turns libav's error codes into exceptions, and the owning handles release what was
 * opened when one is thrown.
 */
#include "tests/support/libav_decoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <functional>
#include <memory>
#include <stdexcept>

#include "libav/libav_handles.h"

namespace testing_support {
namespace {

// Decodes the first stream of `type` in order, one thread, and hands each
// frame to `take` with the stream's parameters and the decoder's context.
void Decode(const std::string& path, AVMediaType type,
            const std::function<void(const AVCodecParameters&, const AVCodecContext&, const AVFrame&)>& take) {
  const OpenedStream opened = OpenBestStream(path, type);
  const cli::libav::InputContextPtr& format = opened.format;
  const int stream = opened.index;
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) throw std::runtime_error(path + ": no decoder");
  cli::libav::CodecContextPtr context(avcodec_alloc_context3(codec));
  CheckLibav(avcodec_parameters_to_context(context.get(), parameters), path);
  context->thread_count = 1;
  // DecodedPicturesOf reports this as the unit of its frame times.
  context->pkt_timebase = format->streams[stream]->time_base;
  CheckLibav(avcodec_open2(context.get(), codec, nullptr), path);
  cli::libav::PacketPtr packet(av_packet_alloc());
  cli::libav::FramePtr frame(av_frame_alloc());
  auto receive = [&] {
    // EAGAIN, the end of the stream and a decoding error all end this loop alike.
    while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      take(*parameters, *context, *frame);
      // The frame's data goes away here, so `take` has to copy what it wants to keep.
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream) CheckLibav(avcodec_send_packet(context.get(), packet.get()), path);
    av_packet_unref(packet.get());
    // Emptying the decoder after each packet leaves it ready to accept the next one.
    receive();
  }
  // A null packet starts draining. Without it, frames the decoder still holds for reordering would
  // be missing from the end.
  avcodec_send_packet(context.get(), nullptr);
  receive();
}

}  // namespace

// Values of 0 and above pass, so calls that return an index or a byte count can be checked as
// well.
void CheckLibav(int error, const std::string& what) {
  if (error >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(error, text, sizeof text);
  throw std::runtime_error(what + ": " + text);
}

OpenedStream OpenBestStream(const std::string& path, AVMediaType type) {
  AVFormatContext* format = nullptr;
  CheckLibav(avformat_open_input(&format, path.c_str(), nullptr, nullptr), path);
  // The handle takes ownership before the next check, so that a throw from there on closes the
  // input.
  OpenedStream opened{cli::libav::InputContextPtr(format), -1};
  CheckLibav(avformat_find_stream_info(format, nullptr), path);
  opened.index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
  // The index doubles as an error code: it is negative when no such stream exists.
  CheckLibav(opened.index, path + ": no " + av_get_media_type_string(type) + " stream");
  return opened;
}

DecodedPictures DecodedPicturesOf(const std::string& path) {
  DecodedPictures pictures;
  Decode(path, AVMEDIA_TYPE_VIDEO, [&](const AVCodecParameters&, const AVCodecContext& context, const AVFrame& frame) {
    pictures.time_base = context.pkt_timebase;
    pictures.times.push_back(frame.best_effort_timestamp);
    const auto format = AVPixelFormat(frame.format);
    pictures.pixel_format = av_get_pix_fmt_name(format);
    // An alignment of 1 packs the rows without padding, so bytes from different decoders can be
    // compared: 160x120 yuv420p takes 19200 + 2 * 4800 = 28800.
    std::string bytes(static_cast<size_t>(av_image_get_buffer_size(format, frame.width, frame.height, 1)), '\0');
    CheckLibav(av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), frame.data,
                                  frame.linesize, format, frame.width, frame.height, 1),
          path);
    pictures.frames.push_back(std::move(bytes));
  });
  return pictures;
}

DecodedSound DecodedSoundOf(const std::string& path) {
  DecodedSound sound;
  Decode(path, AVMEDIA_TYPE_AUDIO, [&](const AVCodecParameters& stream, const AVCodecContext&, const AVFrame& frame) {
    sound.codec = avcodec_get_name(stream.codec_id);
    // Codecs such as FLAC state the depth of the raw samples; where that is 0, the coded size is
    // used.
    sound.bits = stream.bits_per_raw_sample ? stream.bits_per_raw_sample : stream.bits_per_coded_sample;
    sound.channels = frame.ch_layout.nb_channels;
    const auto format = AVSampleFormat(frame.format);
    sound.sample_format = av_get_sample_fmt_name(format);
    const size_t values = static_cast<size_t>(frame.nb_samples) * static_cast<size_t>(sound.channels);
    for (size_t i = 0; i < values; ++i) {
      // Values are gathered with the channels alternating, whatever the decoder's layout. In
      // stereo, i = 5 reads plane 1 at index 2 when planar, and plane 0 at index 5 when packed.
      const size_t plane = av_sample_fmt_is_planar(format) ? i % sound.channels : 0;
      const size_t at = av_sample_fmt_is_planar(format) ? i / sound.channels : i;
      switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
          // Scaled to the 32-bit range, so that 16-bit sound compares equal to the same sound
          // decoded as 32-bit: 1 becomes 65536.
          sound.samples.push_back(reinterpret_cast<const int16_t*>(frame.data[plane])[at] * 65536);
          break;
        case AV_SAMPLE_FMT_S32: sound.samples.push_back(reinterpret_cast<const int32_t*>(frame.data[plane])[at]); break;
        default: throw std::runtime_error(path + ": sound of an unexpected sample format");
      }
    }
  });
  return sound;
}

}  // namespace testing_support
