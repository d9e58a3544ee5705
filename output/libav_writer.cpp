#include "output/libav_writer.h"

#include <algorithm>
#include <stdexcept>

#include "common/interrupt.h"
#include "libav/libav_error.h"
#include "output/lent_picture.h"
#include "output/writer_checks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace cli::output {
namespace {

constexpr int kIoBufferSize = 1 << 16;
// The pieces of sound (one a frame, from the render) that wait to be encoded at most.
constexpr size_t kSoundWaiting = 16;

AVPixelFormat SourceFormat(const VideoInfo& vi) {
  if (vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420)) return AV_PIX_FMT_YUV420P;
  if (vi.IsColorSpace(CS_YUY2)) return AV_PIX_FMT_YUYV422;
  if (vi.IsColorSpace(CS_BGR32)) return AV_PIX_FMT_BGRA;
  return AV_PIX_FMT_BGR24;
}

// The encoder keeps the chroma of the source: 4:2:0, 4:2:2, or 4:4:4 for RGB.
AVPixelFormat EncodedFormat(const VideoInfo& vi) {
  if (vi.IsColorSpace(CS_YUY2)) return AV_PIX_FMT_YUV422P;
  if (vi.IsColorSpace(CS_BGR24) || vi.IsColorSpace(CS_BGR32)) return AV_PIX_FMT_YUV444P;
  return AV_PIX_FMT_YUV420P;
}

// Opus takes these rates only; other sound is resampled to 48 kHz for it.
bool OpusRate(int rate) { return rate == 48000 || rate == 24000 || rate == 16000 || rate == 12000 || rate == 8000; }

// Colour range, matrix, primaries and transfer as the source has them;
// values libav does not know stay unspecified.
void SetPictureTags(AVCodecContext* c, const probe::PictureTags& tags) {
  if (tags.range > AVCOL_RANGE_UNSPECIFIED && tags.range < AVCOL_RANGE_NB) c->color_range = AVColorRange(tags.range);
  if (tags.matrix >= 0 && tags.matrix < AVCOL_SPC_NB) c->colorspace = AVColorSpace(tags.matrix);
  if (tags.primaries >= 0 && tags.primaries < AVCOL_PRI_NB) c->color_primaries = AVColorPrimaries(tags.primaries);
  if (tags.transfer >= 0 && tags.transfer < AVCOL_TRC_NB) c->color_trc = AVColorTransferCharacteristic(tags.transfer);
}

// The pixels' shape as the source has them, or nothing where it says none.
AVRational SampleAspectOf(const probe::PictureTags& tags) {
  return probe::HasSampleAspect(tags) ? AVRational{tags.sample_aspect_num, tags.sample_aspect_den} : AVRational{0, 1};
}

// Marks a frame as interlaced, its top or bottom field shown first, as the
// encoder reads it per frame (x264 takes its field order from each frame).
void MarkFields(AVFrame* frame, int field_order) {
  const bool top_first = probe::TopFieldShownFirst(field_order);
#ifdef AV_FRAME_FLAG_INTERLACED
  frame->flags |= AV_FRAME_FLAG_INTERLACED;
  if (top_first)
    frame->flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
  else
    frame->flags &= ~AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
  frame->interlaced_frame = 1;
  frame->top_field_first = top_first ? 1 : 0;
#endif
}

// The display rotation as the stream's display matrix.
void AddRotation(AVStream* stream, int degrees) {
  auto* matrix =
      reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
  if (matrix) av_display_rotation_set(matrix, degrees);
}

}  // namespace

struct LibavWriter::Encoder {
  libav::CodecContextPtr context;
  AVStream* stream = nullptr;  // owned by the format context
  libav::FramePtr frame;
};

LibavWriter::LibavWriter(OutputStream& out, Container container, const VideoInfo& vi, const WriterSettings& asked,
                         const AVCodecParameters* copied_video, const AVCodecParameters* copied_audio)
    : out_(out),
      vi_(vi),
      native_format_(asked.native_format),
      field_order_(probe::IsInterlaced(asked.tags.field_order) ? asked.tags.field_order : 0) {
  WriterSettings settings = SettingsFor(container, asked);
  settings.sample_bits = SampleBitsOf(vi, settings);
  CheckWriterSettings(container, settings);
  CheckWriterInput(out.name(), container, vi, settings);
  av_log_set_level(AV_LOG_QUIET);  // failures are reported with the file's name instead
  AVFormatContext* format = nullptr;
  int error = avformat_alloc_output_context2(&format, nullptr, LibavFormatName(container), nullptr);
  format_.reset(format);
  if (error < 0) Fail("cannot set up the output", error);
  const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  if (copied_video)
    AddCopiedVideo(copied_video, container, settings.tags);
  else
    OpenVideo(settings, global_header);
  if (!settings.timecode.empty()) av_dict_set(&video_->stream->metadata, "timecode", settings.timecode.c_str(), 0);
  if (vi.HasAudio() && copied_audio)
    AddCopiedAudio(copied_audio, container);
  else if (vi.HasAudio())
    OpenAudio(AudioEncoderName(container, settings), settings.sample_bits, global_header);
  packet_.reset(av_packet_alloc());
  if (!packet_) Fail("cannot hold a packet", AVERROR(ENOMEM));
  OpenOutput(container);
  if (audio_) {
    sound_packet_.reset(av_packet_alloc());
    if (!sound_packet_) Fail("cannot hold a packet", AVERROR(ENOMEM));
    // A few frames' sound waits at most: the pictures' encoder is never held up by it.
    sound_work_ = std::make_unique<OrderedWork>(kSoundWaiting);
  }
}

LibavWriter::~LibavWriter() = default;

void LibavWriter::Fail(const std::string& what, int error) const {
  // The stream's own failure (a full disk, an interrupt) is the reason: pass it on as it is.
  std::exception_ptr output_failure;
  {
    std::lock_guard<std::mutex> lock(muxing_);
    output_failure = output_failure_;
  }
  if (output_failure) std::rethrow_exception(output_failure);
  common::ThrowIfInterrupted();
  throw std::runtime_error(out_.name() + ": " + what + ": " + libav::LibavErrorText(error));
}

int LibavWriter::WritePacket(void* writer, uint8_t* data, int size) {
  auto* self = static_cast<LibavWriter*>(writer);
  try {
    self->out_.Write(data, static_cast<size_t>(size));
    return size;
  } catch (...) {
    self->output_failure_ = std::current_exception();
    return AVERROR_EXTERNAL;
  }
}

int64_t LibavWriter::SeekOutput(void* writer, int64_t offset, int whence) {
  auto* self = static_cast<LibavWriter*>(writer);
  if (whence & AVSEEK_SIZE) return -1;  // not known, and not needed to write
  try {
    return self->out_.Seek(offset, whence & ~AVSEEK_FORCE);
  } catch (...) {
    self->output_failure_ = std::current_exception();
    return AVERROR_EXTERNAL;
  }
}

void LibavWriter::OpenOutput(Container container) {
  libav::AvArray<uint8_t> buffer(static_cast<uint8_t*>(av_malloc(kIoBufferSize)));
  if (!buffer) Fail("cannot open", AVERROR(ENOMEM));
  io_.reset(avio_alloc_context(buffer.get(), kIoBufferSize, 1, this, nullptr, WritePacket,
                               out_.seekable() ? SeekOutput : nullptr));
  if (!io_) Fail("cannot open", AVERROR(ENOMEM));
  buffer.release();  // the context's now, freed with it
  format_->pb = io_.get();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  // MP4 puts its index at the end and goes back for it; into a pipe it is
  // written in fragments instead.
  if ((container == Container::kMp4 || container == Container::kMov) && !out_.seekable())
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  const int error = avformat_write_header(format_.get(), &options);
  av_dict_free(&options);
  if (error < 0) Fail("cannot write the header", error);
  // Out now: an output that cannot be written fails before any frame is encoded.
  avio_flush(io_.get());
  if (io_->error < 0) Fail("cannot write the header", io_->error);
  out_.Flush();
}

void LibavWriter::OpenVideo(const WriterSettings& settings, bool global_header) {
  const char* name = VideoEncoderName(settings);
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw std::runtime_error(out_.name() + ": this FFmpeg has no " + name + " encoder");
  video_ = std::make_unique<Encoder>();
  video_->context.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = video_->context.get();
  if (!c) Fail("cannot set up the video encoder", AVERROR(ENOMEM));
  c->width = vi_.width;
  c->height = vi_.height;
  // Frames handed through in a format of their own are encoded in it: it is
  // one that the encoder takes (native_format.h chose it so).
  c->pix_fmt = AVPixelFormat(native_format_.libav_format_or(EncodedFormat(vi_)));
  c->time_base = AVRational{static_cast<int>(vi_.fps_denominator), static_cast<int>(vi_.fps_numerator)};
  c->framerate = AVRational{static_cast<int>(vi_.fps_numerator), static_cast<int>(vi_.fps_denominator)};
  c->thread_count = 0;  // as many as the encoder likes
  SetPictureTags(c, settings.tags);
  // The encoder writes it into the stream (x264's VUI, VP9's and FFV1's
  // descriptions); the container gets it too, below.
  c->sample_aspect_ratio = SampleAspectOf(settings.tags);
  // Interlaced pictures keep their field order, in the container (copied
  // from here into the stream) and in x264's coding of both fields;
  // progressive and unknown ones are written as they always were.
  if (field_order_) c->field_order = AVFieldOrder(field_order_);
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (codec->id == AV_CODEC_ID_H264) {
    av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set(c->priv_data, "crf", std::to_string(settings.crf).c_str(), 0);
    if (field_order_) {
      c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
      // Told at the start too: the stream's headers, which demuxers read the
      // field order from, keep x264's first setting whatever the frames say.
      av_opt_set(c->priv_data, "x264-params", probe::TopFieldShownFirst(field_order_) ? "tff=1" : "bff=1", 0);
      // x264 codes the fields in the order they are shown.
      c->field_order = probe::TopFieldShownFirst(field_order_) ? AV_FIELD_TT : AV_FIELD_BB;
    }
  }
  if (codec->id == AV_CODEC_ID_VP9) {
    // Constant quality: x264's default crf 18 is VP9's 31, as good to the eye.
    c->bit_rate = 0;
    av_opt_set(c->priv_data, "crf", std::to_string(std::min(63, settings.crf + 13)).c_str(), 0);
    av_opt_set(c->priv_data, "deadline", "good", 0);
    av_opt_set(c->priv_data, "cpu-used", "4", 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
  }
  int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) Fail(std::string("cannot open the ") + name + " encoder", error);
  video_->stream = avformat_new_stream(format_.get(), nullptr);
  if (!video_->stream) Fail("cannot add the video", AVERROR(ENOMEM));
  video_->stream->time_base = c->time_base;
  video_->stream->avg_frame_rate = c->framerate;
  video_->stream->sample_aspect_ratio = c->sample_aspect_ratio;
  if ((error = avcodec_parameters_from_context(video_->stream->codecpar, c)) < 0) Fail("cannot add the video", error);
  if (settings.tags.rotation % 360 != 0) AddRotation(video_->stream, settings.tags.rotation);
  video_->frame.reset(av_frame_alloc());
  if (!video_->frame) Fail("cannot hold a frame", AVERROR(ENOMEM));
  video_->frame->format = c->pix_fmt;
  video_->frame->width = c->width;
  video_->frame->height = c->height;
  if ((error = av_frame_get_buffer(video_->frame.get(), 0)) < 0) Fail("cannot hold a frame", error);
  if (native_format_.handed_through()) return;  // nothing to convert
  scaler_.reset(sws_getContext(vi_.width, vi_.height, SourceFormat(vi_), c->width, c->height, c->pix_fmt, SWS_BICUBIC,
                               nullptr, nullptr, nullptr));
  if (!scaler_) throw std::runtime_error(out_.name() + ": cannot convert the picture format");
}

void LibavWriter::AddCopiedVideo(const AVCodecParameters* parameters, Container container,
                                 const probe::PictureTags& tags) {
  video_ = std::make_unique<Encoder>();
  video_->stream = avformat_new_stream(format_.get(), nullptr);
  if (!video_->stream) Fail("cannot add the video", AVERROR(ENOMEM));
  int error = avcodec_parameters_copy(video_->stream->codecpar, parameters);
  if (error < 0) Fail("cannot add the video", error);
  // MP4 and MOV say by avc1 and hvc1 that the description holds every
  // parameter set, by avc3 and hev1 that some come with the pictures only:
  // the description's tag where it gives one of these, else the latter.
  const bool hevc = parameters->codec_id == AV_CODEC_ID_HEVC;
  const uint32_t asked = parameters->codec_tag;
  const bool tag_given = asked == MKTAG('a', 'v', 'c', '1') || asked == MKTAG('a', 'v', 'c', '3') ||
                         asked == MKTAG('h', 'v', 'c', '1') || asked == MKTAG('h', 'e', 'v', '1');
  const uint32_t in_band = hevc ? MKTAG('h', 'e', 'v', '1') : MKTAG('a', 'v', 'c', '3');
  video_->stream->codecpar->codec_tag =
      container == Container::kMp4 || container == Container::kMov ? (tag_given ? asked : in_band) : 0;
  video_->stream->time_base = AVRational{static_cast<int>(vi_.fps_denominator), static_cast<int>(vi_.fps_numerator)};
  video_->stream->avg_frame_rate =
      AVRational{static_cast<int>(vi_.fps_numerator), static_cast<int>(vi_.fps_denominator)};
  copied_video_ = true;
  if (tags.rotation % 360 != 0) AddRotation(video_->stream, tags.rotation);
  // The container says the camera's pixel shape, as libav read it from the
  // camera's container or stream (the copied stream's own headers keep theirs).
  if (probe::HasSampleAspect(tags))
    video_->stream->sample_aspect_ratio = video_->stream->codecpar->sample_aspect_ratio = SampleAspectOf(tags);
}

void LibavWriter::WriteVideoPacket(AVPacket* packet) {
  if (!copied_video_) throw std::logic_error("WriteVideoPacket on an encoded video stream");
  av_packet_rescale_ts(packet, AVRational{static_cast<int>(vi_.fps_denominator), static_cast<int>(vi_.fps_numerator)},
                       video_->stream->time_base);
  packet->stream_index = video_->stream->index;
  const int written = Mux(packet);
  if (written < 0) Fail("cannot write", written);
}

void LibavWriter::AddCopiedAudio(const AVCodecParameters* parameters, Container container) {
  copied_audio_ = avformat_new_stream(format_.get(), nullptr);
  if (!copied_audio_) Fail("cannot add the audio", AVERROR(ENOMEM));
  // The whole description, the encoder's delay (initial_padding) and a
  // decoder's preroll (seek_preroll) included, as a remux keeps it; the
  // muxer picks its own tag for the codec.
  int error = avcodec_parameters_copy(copied_audio_->codecpar, parameters);
  if (error < 0) Fail("cannot add the audio", error);
  copied_audio_->codecpar->codec_tag = 0;
  copied_audio_->time_base = AVRational{1, parameters->sample_rate};
  // The sound's first packet may start before the pictures, by the samples
  // its decoder skips (AAC's priming): MP4 and MOV take that into their
  // edit list; Matroska stores the negative time as it is, where moving
  // every stream on would put the pictures late.
  if (container == Container::kMatroska) format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
}

void LibavWriter::WriteAudioPacket(AVPacket* packet, int time_base_num, int time_base_den) {
  if (!copied_audio_) throw std::logic_error("WriteAudioPacket on an encoded sound stream");
  av_packet_rescale_ts(packet, AVRational{time_base_num, time_base_den}, copied_audio_->time_base);
  packet->stream_index = copied_audio_->index;
  const int written = Mux(packet);
  if (written < 0) Fail("cannot write", written);
}

void LibavWriter::OpenAudio(const char* codec_name, int sample_bits, bool global_header) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
  if (!codec) throw std::runtime_error(out_.name() + ": this FFmpeg has no " + codec_name + " encoder");
  audio_ = std::make_unique<Encoder>();
  audio_->context.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = audio_->context.get();
  if (!c) Fail("cannot set up the audio encoder", AVERROR(ENOMEM));
  const bool resampled = codec->id == AV_CODEC_ID_OPUS && !OpusRate(vi_.audio_samples_per_second);
  c->sample_rate = resampled ? 48000 : vi_.audio_samples_per_second;
  av_channel_layout_default(&c->ch_layout, vi_.nchannels);
  // FLAC and PCM keep the sound's bits (FLAC up to 24, held as 32-bit
  // samples); AAC takes float, Opus 16-bit or, for deeper sound, float.
  const bool deep = sample_bits > 16;
  if (codec->id == AV_CODEC_ID_AAC)
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  else if (codec->id == AV_CODEC_ID_OPUS)
    c->sample_fmt = deep ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  else
    c->sample_fmt = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
  if (codec->id == AV_CODEC_ID_FLAC && deep) c->bits_per_raw_sample = std::min(sample_bits, 24);
  c->time_base = AVRational{1, c->sample_rate};
  if (codec->id == AV_CODEC_ID_AAC || codec->id == AV_CODEC_ID_OPUS) c->bit_rate = 64000 * vi_.nchannels;
  if (resampled) {
    SwrContext* resampler = nullptr;
    int error = swr_alloc_set_opts2(&resampler, &c->ch_layout, AV_SAMPLE_FMT_S32, c->sample_rate, &c->ch_layout,
                                    AV_SAMPLE_FMT_S32, vi_.audio_samples_per_second, 0, nullptr);
    resampler_.reset(resampler);
    if (error < 0 || (error = swr_init(resampler_.get())) < 0) Fail("cannot resample the sound to 48 kHz", error);
  }
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) Fail(std::string("cannot open the ") + codec_name + " encoder", error);
  audio_->stream = avformat_new_stream(format_.get(), nullptr);
  if (!audio_->stream) Fail("cannot add the audio", AVERROR(ENOMEM));
  audio_->stream->time_base = c->time_base;
  if ((error = avcodec_parameters_from_context(audio_->stream->codecpar, c)) < 0) Fail("cannot add the audio", error);
  audio_->frame.reset(av_frame_alloc());
  AVFrame* frame = audio_->frame.get();
  if (!frame) Fail("cannot hold audio", AVERROR(ENOMEM));
  frame->format = c->sample_fmt;
  frame->sample_rate = c->sample_rate;
  if ((error = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout)) < 0) Fail("cannot hold audio", error);
  frame->nb_samples = c->frame_size > 0 ? c->frame_size : 4096;
  if ((error = av_frame_get_buffer(frame, 0)) < 0) Fail("cannot hold audio", error);
}

void LibavWriter::WriteFrame(const PVideoFrame& frame) {
  if (copied_video_) throw std::logic_error("WriteFrame on a copied video stream");
  AVFrame* out = video_->frame.get();
  libav::FramePtr lent;
  int error = 0;
  if (frame->native_format() != native_format_)
    throw std::runtime_error(out_.name() + ": a frame is not in the format the output was opened with");
  if (native_format_.handed_through() || EncodedFormat(vi_) == SourceFormat(vi_)) {
    // The encoder takes the frame as it is: lend it, counted, instead of copying.
    lent = LentPicture(frame, video_->context->pix_fmt, vi_.width, vi_.height);
    if (!lent) Fail("cannot hold a frame", AVERROR(ENOMEM));
    out = lent.get();
  } else {
    if ((error = av_frame_make_writable(out)) < 0) Fail("cannot hold a frame", error);
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int pitches[4] = {0, 0, 0, 0};
    for (int p = 0; p < frame->plane_count(); ++p) {
      planes[p] = frame->data(p);
      pitches[p] = frame->layout(p).pitch;
    }
    sws_scale(scaler_.get(), planes, pitches, 0, vi_.height, out->data, out->linesize);
  }
  if (field_order_) MarkFields(out, field_order_);
  out->pts = frames_written_++;
  error = avcodec_send_frame(video_->context.get(), out);
  lent.reset();
  if (error < 0) Fail("cannot encode a frame", error);
  Drain(*video_, packet_.get());
}

void LibavWriter::WriteAudio(const void* samples, int64_t count) {
  if (!audio_) return;
  // The caller's samples are copied: its buffer is its own again on return.
  const auto* from = static_cast<const uint8_t*>(samples);
  std::vector<uint8_t> copy(from, from + static_cast<size_t>(count) * static_cast<size_t>(vi_.nchannels) *
                                             static_cast<size_t>(vi_.BytesPerChannelSample()));
  sound_work_->Add([this, copy = std::move(copy), count] { EncodeAudio(copy.data(), count); });
}

void LibavWriter::EncodeAudio(const void* samples, int64_t count) {
  const size_t values = static_cast<size_t>(count) * static_cast<size_t>(vi_.nchannels);
  const int32_t* given = static_cast<const int32_t*>(samples);
  if (vi_.sample_type != SAMPLE_INT32) {
    const auto* from = static_cast<const int16_t*>(samples);
    widened_.resize(values);
    for (size_t i = 0; i < values; ++i) widened_[i] = static_cast<int32_t>(from[i]) * 65536;
    given = widened_.data();
  }
  if (resampler_)
    Resample(given, static_cast<int>(count));
  else
    pending_audio_.insert(pending_audio_.end(), given, given + values);
  const size_t frame_values = static_cast<size_t>(audio_->frame->nb_samples) * static_cast<size_t>(vi_.nchannels);
  while (pending_audio_.size() - pending_start_ >= frame_values) SendAudio(audio_->frame->nb_samples);
  // What is encoded goes once per call, not once per audio frame: the work
  // stays linear in the samples however many a video frame carries.
  pending_audio_.erase(pending_audio_.begin(), pending_audio_.begin() + static_cast<std::ptrdiff_t>(pending_start_));
  pending_start_ = 0;
}

void LibavWriter::Resample(const int32_t* samples, int count) {
  const int room = swr_get_out_samples(resampler_.get(), count);
  if (room < 0) Fail("cannot resample the sound", room);
  const size_t at = pending_audio_.size();
  pending_audio_.resize(at + static_cast<size_t>(room) * vi_.nchannels);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_audio_.data() + at);
  const auto* in = reinterpret_cast<const uint8_t*>(samples);
  const int made = swr_convert(resampler_.get(), &out, room, samples ? &in : nullptr, count);
  if (made < 0) Fail("cannot resample the sound", made);
  pending_audio_.resize(at + static_cast<size_t>(made) * vi_.nchannels);
}

void LibavWriter::SendAudio(int samples) {
  AVFrame* out = audio_->frame.get();
  int error = av_frame_make_writable(out);
  if (error < 0) Fail("cannot hold audio", error);
  out->nb_samples = samples;
  const int channels = vi_.nchannels;
  const int32_t* from = pending_audio_.data() + pending_start_;
  const size_t values = static_cast<size_t>(samples) * static_cast<size_t>(channels);
  constexpr float kFullScale = 2147483648.0f;
  switch (audio_->context->sample_fmt) {
    case AV_SAMPLE_FMT_FLTP:
      for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<float*>(out->data[c]);
        for (int i = 0; i < samples; ++i)
          plane[i] = static_cast<float>(from[static_cast<size_t>(i * channels + c)]) / kFullScale;
      }
      break;
    case AV_SAMPLE_FMT_FLT:
      for (size_t i = 0; i < values; ++i)
        reinterpret_cast<float*>(out->data[0])[i] = static_cast<float>(from[i]) / kFullScale;
      break;
    case AV_SAMPLE_FMT_S32: std::copy(from, from + values, reinterpret_cast<int32_t*>(out->data[0])); break;
    default:  // 16-bit: the sound was 16-bit, shifted up
      for (size_t i = 0; i < values; ++i)
        reinterpret_cast<int16_t*>(out->data[0])[i] = static_cast<int16_t>(from[i] >> 16);
  }
  pending_start_ += static_cast<size_t>(samples) * static_cast<size_t>(channels);
  out->pts = samples_written_;
  samples_written_ += samples;
  if ((error = avcodec_send_frame(audio_->context.get(), out)) < 0) Fail("cannot encode audio", error);
  Drain(*audio_, sound_packet_.get());
}

void LibavWriter::Drain(Encoder& encoder, AVPacket* packet) {
  for (;;) {
    const int error = avcodec_receive_packet(encoder.context.get(), packet);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
    if (error < 0) Fail("cannot encode", error);
    // Encoders may leave durations at 0, which loses the last frame's
    // length in MP4.
    if (packet->duration == 0 && &encoder == video_.get()) packet->duration = 1;
    av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    const int written = Mux(packet);
    if (written < 0) Fail("cannot write", written);
  }
}

int LibavWriter::Mux(AVPacket* packet) {
  std::lock_guard<std::mutex> lock(muxing_);
  return av_interleaved_write_frame(format_.get(), packet);
}

void LibavWriter::Finish() {
  if (finished_) return;
  finished_ = true;
  if (audio_) {
    sound_work_->Finish();                 // what was given is encoded: the rest is this thread's
    if (resampler_) Resample(nullptr, 0);  // what the resampler still holds
    const int left = static_cast<int>(pending_audio_.size() / static_cast<size_t>(vi_.nchannels));
    const bool small_last = (audio_->context->codec->capabilities &
                             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    if (left > 0) {
      // Pad a short last frame with silence where the encoder needs whole frames.
      if (!small_last) pending_audio_.resize(static_cast<size_t>(audio_->frame->nb_samples) * vi_.nchannels, 0);
      SendAudio(small_last ? left : audio_->frame->nb_samples);
    }
    avcodec_send_frame(audio_->context.get(), nullptr);
    Drain(*audio_, sound_packet_.get());
  }
  if (!copied_video_) {
    avcodec_send_frame(video_->context.get(), nullptr);
    Drain(*video_, packet_.get());
  }
  int error = av_write_trailer(format_.get());
  if (error < 0) Fail("cannot finish", error);
  avio_flush(io_.get());
  if ((error = io_->error) < 0) Fail("cannot finish", error);
  out_.Flush();
}

}  // namespace cli::output
