/*
 * Encodes video frames and 16-bit sound and interleaves them into one container file. The
 * constructor opens the encoders and creates their streams before the header is written, because
 * the header describes them. Each frame goes to its encoder at once, whereas sound waits in
 * pending_audio_ until it fills an encoder frame; Drain then moves finished packets to the file.
 * Both encoders share packet_ and format_, so calls must not overlap. Finish has to come last, as
 * it flushes the encoders and writes the trailer.
 */
#include "cli/libav_writer.h"

#include <algorithm>
#include <stdexcept>


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace cli {
namespace {

AVPixelFormat SourceFormat(const VideoInfo& vi) {
  if (vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420)) return AV_PIX_FMT_YUV420P;
  if (vi.IsColorSpace(CS_YUY2)) return AV_PIX_FMT_YUYV422;
  if (vi.IsColorSpace(CS_BGR32)) return AV_PIX_FMT_BGRA;
  // Whatever the tests above do not match is taken as packed BGR24, so a new pixel type needs a
  // case here and in EncodedFormat.
  return AV_PIX_FMT_BGR24;
}

// The encoder keeps the chroma of the source: 4:2:0, 4:2:2, or 4:4:4 for RGB.
AVPixelFormat EncodedFormat(const VideoInfo& vi) {
  if (vi.IsColorSpace(CS_YUY2)) return AV_PIX_FMT_YUV422P;
  if (vi.IsColorSpace(CS_BGR24) || vi.IsColorSpace(CS_BGR32)) return AV_PIX_FMT_YUV444P;
  return AV_PIX_FMT_YUV420P;
}

// Colour range, matrix, primaries and transfer as the source has them;
// values libav does not know stay unspecified.
void SetPictureTags(AVCodecContext* c, const PictureTags& tags) {
  if (tags.range > AVCOL_RANGE_UNSPECIFIED && tags.range < AVCOL_RANGE_NB) c->color_range = AVColorRange(tags.range);
  if (tags.matrix >= 0 && tags.matrix < AVCOL_SPC_NB) c->colorspace = AVColorSpace(tags.matrix);
  if (tags.primaries >= 0 && tags.primaries < AVCOL_PRI_NB) c->color_primaries = AVColorPrimaries(tags.primaries);
  if (tags.transfer >= 0 && tags.transfer < AVCOL_TRC_NB) c->color_trc = AVColorTransferCharacteristic(tags.transfer);
}

// The display rotation as the stream's display matrix.
void AddRotation(AVStream* stream, int degrees) {
  // Nine 32-bit values form the 3x3 display matrix. The stream owns the memory; if it cannot be
  // allocated, the file is written without a rotation.
  auto* matrix =
      reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
  if (matrix) av_display_rotation_set(matrix, degrees);
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

// One encoder with its reusable input frame. It owns context and frame, and both free calls accept
// null, so a half-opened encoder can be destroyed. stream belongs to format_ and is not freed
// here.
struct LibavWriter::Encoder {
  ~Encoder() {
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
};

LibavWriter::LibavWriter(const std::string& path, Container container, const VideoInfo& vi,
                         const WriterSettings& settings)
    : path_(path), vi_(vi) {
  av_log_set_level(AV_LOG_QUIET);  // failures are reported with the file's name instead
  const char* format_name = container == Container::kMp4 ? "mp4" : "matroska";
  // The format is passed by name, so the path's extension does not matter and a temporary name
  // ending in ".part-123" works too.
  int error = avformat_alloc_output_context2(&format_, nullptr, format_name, path.c_str());
  if (error < 0) Fail("cannot set up the output", error);
  // Such containers keep the codec's setup data in their header instead of in the packets. The
  // encoders must know this before they are opened.
  const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  OpenVideo(settings, global_header);
  if (vi.HasAudio()) {
    if (vi.sample_type != SAMPLE_INT16) throw std::runtime_error(path + ": audio must be 16-bit to be written");
    OpenAudio(container == Container::kMp4 ? "aac" : settings.audio_codec == "pcm" ? "pcm_s16le" : "flac",
              global_header);
  }
  packet_ = av_packet_alloc();
  // The file is opened only after both encoders are, so an encoder that cannot be set up leaves no
  // file behind.
  if ((error = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) Fail("cannot open", error);
  if ((error = avformat_write_header(format_, nullptr)) < 0) Fail("cannot write the header", error);
  header_written_ = true;
}

// Only releases resources: without Finish, no trailer is written and the file stays incomplete.
// After Finish, pb is null, because avio_closep clears it, so the file is not closed twice.
LibavWriter::~LibavWriter() {
  sws_freeContext(scaler_);
  av_packet_free(&packet_);
  video_.reset();
  audio_.reset();
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

void LibavWriter::Fail(const std::string& what, int error) const {
  throw std::runtime_error(path_ + ": " + what + ": " + ErrorText(error));
}

void LibavWriter::OpenVideo(const WriterSettings& settings, bool global_header) {
  const char* name = settings.video_codec == "ffv1" ? "ffv1" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw std::runtime_error(path_ + ": this FFmpeg has no " + name + " encoder");
  video_ = std::make_unique<Encoder>();
  AVCodecContext* c = video_->context = avcodec_alloc_context3(codec);
  c->width = vi_.width;
  c->height = vi_.height;
  c->pix_fmt = EncodedFormat(vi_);
  // One tick lasts one frame, so a frame's number is its timestamp: at 30000/1001 fps a tick is
  // 1001/30000 s.
  c->time_base = AVRational{static_cast<int>(vi_.fps_denominator), static_cast<int>(vi_.fps_numerator)};
  c->framerate = AVRational{static_cast<int>(vi_.fps_numerator), static_cast<int>(vi_.fps_denominator)};
  c->thread_count = 0;  // as many as the encoder likes
  SetPictureTags(c, settings.tags);
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // preset and crf are private options of the H.264 encoder, and have to be set before
  // avcodec_open2.
  if (codec->id == AV_CODEC_ID_H264) {
    av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set(c->priv_data, "crf", std::to_string(settings.crf).c_str(), 0);
  }
  int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) Fail(std::string("cannot open the ") + name + " encoder", error);
  video_->stream = avformat_new_stream(format_, nullptr);
  video_->stream->time_base = c->time_base;
  video_->stream->avg_frame_rate = c->framerate;
  // Copied after opening, because avcodec_open2 fills in the setup data that the container's
  // header needs.
  avcodec_parameters_from_context(video_->stream->codecpar, c);
  if (settings.tags.rotation % 360 != 0) AddRotation(video_->stream, settings.tags.rotation);
  video_->frame = av_frame_alloc();
  video_->frame->format = c->pix_fmt;
  video_->frame->width = c->width;
  video_->frame->height = c->height;
  if ((error = av_frame_get_buffer(video_->frame, 0)) < 0) Fail("cannot hold a frame", error);
  // Width and height stay the same; only the pixel layout is converted. WriteFrame uses the
  // scaler, and the frame allocated above, when source and encoder formats differ.
  scaler_ = sws_getContext(vi_.width, vi_.height, SourceFormat(vi_), c->width, c->height, c->pix_fmt, SWS_BICUBIC,
                           nullptr, nullptr, nullptr);
  if (!scaler_) throw std::runtime_error(path_ + ": cannot convert the picture format");
}

void LibavWriter::OpenAudio(const std::string& codec_name, bool global_header) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codec_name.c_str());
  if (!codec) throw std::runtime_error(path_ + ": this FFmpeg has no " + codec_name + " encoder");
  audio_ = std::make_unique<Encoder>();
  AVCodecContext* c = audio_->context = avcodec_alloc_context3(codec);
  c->sample_rate = vi_.audio_samples_per_second;
  av_channel_layout_default(&c->ch_layout, vi_.nchannels);
  // AAC takes one float plane per channel, the other codecs interleaved 16-bit samples. SendAudio
  // chooses its copy loop by this format.
  c->sample_fmt = codec->id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  c->time_base = AVRational{1, vi_.audio_samples_per_second};
  // 64 kbit/s per channel, so stereo gets 128000.
  if (codec->id == AV_CODEC_ID_AAC) c->bit_rate = 64000 * vi_.nchannels;
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) Fail("cannot open the " + codec_name + " encoder", error);
  audio_->stream = avformat_new_stream(format_, nullptr);
  audio_->stream->time_base = c->time_base;
  avcodec_parameters_from_context(audio_->stream->codecpar, c);
  audio_->frame = av_frame_alloc();
  audio_->frame->format = c->sample_fmt;
  audio_->frame->sample_rate = c->sample_rate;
  av_channel_layout_copy(&audio_->frame->ch_layout, &c->ch_layout);
  // Encoders without a fixed frame size, such as PCM, report 0 and are fed 4096 samples per
  // channel at a time.
  audio_->frame->nb_samples = c->frame_size > 0 ? c->frame_size : 4096;
  if ((error = av_frame_get_buffer(audio_->frame, 0)) < 0) Fail("cannot hold audio", error);
}

void LibavWriter::WriteFrame(const PVideoFrame& frame) {
  AVFrame* out = video_->frame;
  int error = 0;
  // True for planar 4:2:0 only: YUY2 has to be split into planes and RGB turned into YUV, so both
  // take the scaler's path.
  if (EncodedFormat(vi_) == SourceFormat(vi_)) {
    // The encoder takes the frame as it is: lend it, counted, instead of copying.
    out = av_frame_alloc();
    out->format = video_->context->pix_fmt;
    out->width = vi_.width;
    out->height = vi_.height;
    const frameserver::PlaneLayout& last = frame->layout(frame->plane_count() - 1);
    // One buffer spans all planes: the distance from the first plane to the last, plus the last
    // one's pitch times height. This needs the planes in one block of memory with the last one
    // highest.
    const size_t size = static_cast<size_t>(frame->data(frame->plane_count() - 1) - frame->data(0)) +
                        static_cast<size_t>(last.pitch) * static_cast<size_t>(last.height);
    // The PVideoFrame copy on the heap keeps the picture alive until the encoder drops its last
    // reference, when the callback deletes it. Read-only keeps libav from writing into a picture
    // that others may share.
    out->buf[0] = av_buffer_create(
        frame->data(0), size, [](void* held, uint8_t*) { delete static_cast<PVideoFrame*>(held); },
        new PVideoFrame(frame), AV_BUFFER_FLAG_READONLY);
    for (int p = 0; p < frame->plane_count(); ++p) {
      out->data[p] = frame->data(p);
      out->linesize[p] = frame->layout(p).pitch;
    }
  } else {
    // The encoder may still hold the picture sent last time in this reused frame. This call then
    // gives the frame a new buffer, so the conversion does not overwrite a picture waiting to be
    // encoded.
    if ((error = av_frame_make_writable(out)) < 0) Fail("cannot hold a frame", error);
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int pitches[4] = {0, 0, 0, 0};
    for (int p = 0; p < frame->plane_count(); ++p) {
      planes[p] = frame->data(p);
      pitches[p] = frame->layout(p).pitch;
    }
    sws_scale(scaler_, planes, pitches, 0, vi_.height, out->data, out->linesize);
  }
  out->pts = frames_written_++;
  error = avcodec_send_frame(video_->context, out);
  // The encoder has taken its own reference, so only the lent frame's shell goes. Freeing it
  // before the error check avoids a leak when Fail throws.
  if (out != video_->frame) av_frame_free(&out);
  if (error < 0) Fail("cannot encode a frame", error);
  Drain(*video_);
}

void LibavWriter::WriteAudio(const int16_t* samples, int64_t count) {
  if (!audio_) return;
  // count is per channel: 1000 stereo samples add 2000 values.
  pending_audio_.insert(pending_audio_.end(), samples, samples + count * vi_.nchannels);
  const int frame_size = audio_->frame->nb_samples;
  // With 1024-sample frames, 2500 waiting samples send two frames and leave 452 for the next call
  // or for Finish. nb_samples holds the full frame size until Finish sends a short last frame.
  while (static_cast<int64_t>(pending_audio_.size()) >= static_cast<int64_t>(frame_size) * vi_.nchannels)
    SendAudio(frame_size);
}

// pending_audio_ must hold at least samples values for each channel; they are removed from its
// front once copied.
void LibavWriter::SendAudio(int samples) {
  AVFrame* out = audio_->frame;
  int error = av_frame_make_writable(out);
  if (error < 0) Fail("cannot hold audio", error);
  out->nb_samples = samples;
  const int channels = vi_.nchannels;
  if (audio_->context->sample_fmt == AV_SAMPLE_FMT_FLTP) {
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(out->data[c]);
      // Picks one channel out of the interleaved values: in stereo, sample 3 of channel 1 is at
      // index 7. The division maps -32768 to -1.0.
      for (int i = 0; i < samples; ++i) plane[i] = pending_audio_[static_cast<size_t>(i * channels + c)] / 32768.0f;
    }
  } else {
    std::copy(pending_audio_.begin(), pending_audio_.begin() + samples * channels,
              reinterpret_cast<int16_t*>(out->data[0]));
  }
  pending_audio_.erase(pending_audio_.begin(), pending_audio_.begin() + samples * channels);
  // Timestamps count samples per channel, matching the encoder's time base of one over the sample
  // rate.
  out->pts = samples_written_;
  samples_written_ += samples;
  if ((error = avcodec_send_frame(audio_->context, out)) < 0) Fail("cannot encode audio", error);
  Drain(*audio_);
}

void LibavWriter::Drain(Encoder& encoder) {
  for (;;) {
    const int error = avcodec_receive_packet(encoder.context, packet_);
    // EAGAIN means that the encoder wants more input first, EOF that it has been flushed
    // completely. Neither is a failure.
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
    if (error < 0) Fail("cannot encode", error);
    // Encoders may leave durations at 0, which loses the last frame's
    // length in MP4.
    if (packet_->duration == 0 && &encoder == video_.get()) packet_->duration = 1;
    // The muxer may have changed the stream's time base when it wrote the header. At 25 fps with a
    // stream in milliseconds, frame 3 becomes timestamp 120. The duration is rescaled too, so it
    // has to be set before this.
    av_packet_rescale_ts(packet_, encoder.context->time_base, encoder.stream->time_base);
    packet_->stream_index = encoder.stream->index;
    // Takes over the packet's data and leaves packet_ blank, ready for the next round.
    const int written = av_interleaved_write_frame(format_, packet_);
    if (written < 0) Fail("cannot write", written);
  }
}

void LibavWriter::Finish() {
  if (finished_) return;
  // Set before any work, so a second call does nothing even if this one fails midway.
  finished_ = true;
  if (audio_) {
    const int left = static_cast<int>(pending_audio_.size() / static_cast<size_t>(vi_.nchannels));
    const bool small_last = (audio_->context->codec->capabilities &
                             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    if (left > 0) {
      // Pad a short last frame with silence where the encoder needs whole frames.
      if (!small_last) pending_audio_.resize(static_cast<size_t>(audio_->frame->nb_samples) * vi_.nchannels, 0);
      SendAudio(small_last ? left : audio_->frame->nb_samples);
    }
    // A null frame tells the encoder that no more input follows, so Drain gets the packets it was
    // still holding back.
    avcodec_send_frame(audio_->context, nullptr);
    Drain(*audio_);
  }
  avcodec_send_frame(video_->context, nullptr);
  Drain(*video_);
  int error = av_write_trailer(format_);
  if (error < 0) Fail("cannot finish", error);
  // Closing writes out what is still buffered, so a full disk may show only here. That is why the
  // result is checked instead of leaving the close to the destructor.
  if ((error = avio_closep(&format_->pb)) < 0) Fail("cannot close", error);
}

}  // namespace cli
