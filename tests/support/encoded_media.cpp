/*
 * Encodes synthetic camera recordings through libav and, for tests of damaged input, overwrites
 * sound in files already written. WriteEncodedCamera opens the encoders to suit the muxer's
 * container, writes the header, alternates sound and pictures by time, then flushes the encoders
 * and closes the file. That order matters: the streams must be described before the header goes
 * out, and the trailer has to follow the last flushed packet. The functions that read a file back
 * go through OpenBestStream, and the damaging ones locate their bytes from what the demuxer
 * reports.
 */
#include "tests/support/encoded_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "app/pattern_clip.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"

#include "libav/libav_handles.h"
#include "tests/support/libav_decoding.h"

namespace testing_support {
namespace {

// avformat_free_context does not close the output file, so that comes first. After Muxer::Close,
// avio_closep has already set pb to null, and this closes it just where an exception skipped
// Close.
struct FormatDeleter {
  void operator()(AVFormatContext* format) const {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
using Codec = cli::libav::CodecContextPtr;
using Frame = cli::libav::FramePtr;

// Fast settings that still use each codec's usual tools (B-frames,
// hidden reference frames), which are what makes threaded decoding hard.
void SetEncoderOptions(AVCodecContext* c, const std::string& codec) {
  if (codec == "libx264") {
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
  } else if (codec == "libx265") {
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    // x265 prints its own log, which libav's log level does not silence.
    av_opt_set(c->priv_data, "x265-params", "log-level=none", 0);
  } else if (codec == "libvpx-vp9") {
    av_opt_set(c->priv_data, "deadline", "good", 0);
    av_opt_set(c->priv_data, "cpu-used", "5", 0);
    // Alternate reference frames are the hidden ones: decoded for prediction but not shown.
    av_opt_set(c->priv_data, "auto-alt-ref", "1", 0);
    c->bit_rate = 300000;
  } else if (codec == "libaom-av1") {
    av_opt_set(c->priv_data, "cpu-used", "6", 0);
    c->bit_rate = 300000;
  } else if (codec == "libsvtav1") {
    av_opt_set(c->priv_data, "preset", "12", 0);
  } else if (codec == "mpeg2video") {
    // This encoder makes no B-frames unless told to.
    c->max_b_frames = 2;
    c->bit_rate = 1000000;
  } else if (codec == "prores_ks") {
    av_opt_set(c->priv_data, "profile", "standard", 0);
  }
}

// Owns the output context and one packet that is reused for each write. Calls go in order: add
// encoders and streams through format(), then Open, then Encode for each stream up to its nullptr
// flush, then Close. Destroying it without Close releases the file but leaves it without a
// trailer.
class Muxer {
 public:
  explicit Muxer(const std::string& path) : path_(path) {
    AVFormatContext* format = nullptr;
    // With no format named, libav picks the container from the extension of the path.
    CheckLibav(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), path);
    format_.reset(format);
    packet_.reset(av_packet_alloc());
  }

  AVFormatContext* format() const { return format_.get(); }

  void Open(const std::vector<std::pair<std::string, std::string>>& options) {
    CheckLibav(avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE), path_);
    AVDictionary* given = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&given, name.c_str(), value.c_str(), 0);
    const int error = avformat_write_header(format_.get(), &given);
    // avformat_write_header removes the options it recognises and leaves the rest in the
    // dictionary. Without this count a misspelt option would be ignored and the test would run on
    // a file it did not ask for.
    const bool unused = av_dict_count(given) > 0;
    // Freed before the error is checked, so that a throw does not leak the dictionary.
    av_dict_free(&given);
    CheckLibav(error, path_ + ": header");
    if (unused) throw std::runtime_error(path_ + ": the muxer takes no such option");
  }

  // Sends a frame (nullptr flushes) and writes what the encoder gives back;
  // packets without a duration get `duration`, in the encoder's time base.
  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, int64_t duration = 0) {
    CheckLibav(avcodec_send_frame(codec, frame), path_ + ": encode");
    // One frame may yield no packet or several. Draining until EAGAIN lets the encoder accept the
    // next frame; after a flush the end shows as AVERROR_EOF instead.
    for (;;) {
      const int error = avcodec_receive_packet(codec, packet_.get());
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
      CheckLibav(error, path_ + ": encode");
      // A last frame without a duration is lost in MP4.
      if (packet_->duration == 0) packet_->duration = duration;
      // Writing the header may have replaced the stream's time base with one of the container's,
      // so it is read here and not remembered. With an encoder at 1/25 and a stream at 1/1000, a
      // timestamp of 3 becomes 120.
      av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // This call takes over the packet's data and leaves the packet blank, so it can be received
      // into again without an unref. It may hold packets back to order them across streams.
      CheckLibav(av_interleaved_write_frame(format_.get(), packet_.get()), path_ + ": write");
    }
  }

  void Close() {
    // The trailer can write index data and packets still held for interleaving, so it needs the
    // file open. Closing is checked too, since buffered bytes may fail to reach the disk only
    // then.
    CheckLibav(av_write_trailer(format_.get()), path_ + ": trailer");
    CheckLibav(avio_closep(&format_->pb), path_ + ": close");
  }

 private:
  std::string path_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  cli::libav::PacketPtr packet_;
};

// Runs `set` between allocating and opening the context, because size, formats and private options
// have to be in place when avcodec_open2 reads them. The container's format is consulted just for
// its flags, so its streams need not exist yet.
Codec OpenEncoder(const std::string& name, AVFormatContext* format, const std::function<void(AVCodecContext*)>& set) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) throw std::runtime_error("this libav has no " + name + " encoder");
  Codec c(avcodec_alloc_context3(codec));
  set(c.get());
  // Some containers, MP4 among them, store the codec's headers once for the stream instead of in
  // the packets. The encoder has to know before it opens, so that it puts them in its extradata.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckLibav(avcodec_open2(c.get(), codec, nullptr), "cannot open " + name);
  return c;
}

// The camera's speech as 16-bit samples, `samples` long.
std::vector<int16_t> SpeechSamples(const EncodedCamera& camera, int64_t samples) {
  if (!camera.sound.empty()) {
    std::vector<int16_t> out(static_cast<size_t>(samples * camera.channels), 0);
    // Rounding to whole sample frames before multiplying by the channels keeps the channels in
    // step: 0.5 s at 48000 Hz in stereo starts at value 24000 * 2 = 48000. A start past the end
    // copies nothing and leaves silence.
    const size_t from = static_cast<size_t>(std::llround(camera.speech_from * camera.sample_rate) * camera.channels);
    if (from < camera.sound.size())
      std::copy_n(camera.sound.begin() + static_cast<ptrdiff_t>(from), std::min(out.size(), camera.sound.size() - from),
                  out.begin());
    return out;
  }
  // The clip must outlast the samples asked of it. The first division drops part of a second, and
  // the 26 extra frames at 25 fps more than make up for it: 96000 samples at 48000 Hz from 1.5 s
  // give (2 + 1.5) * 25 + 26, cut to 113 frames or 4.52 s, where 3.5 s are needed.
  const int frames = static_cast<int>((samples / camera.sample_rate + camera.speech_from) * 25 + 26);
  const VideoInfo vi = generated::WithAudio(generated::VideoDescription(16, 16, 25, 1, frames),
                                              camera.sample_rate, SAMPLE_INT16, camera.channels);
  std::vector<generated::Segment> speech = camera.speech;
  if (speech.empty()) speech = {{1e9, true}};
  generated::ToneBurstClip clip(vi, speech);
  std::vector<int16_t> out(static_cast<size_t>(samples * camera.channels));
  clip.GetAudio(out.data(), std::llround(camera.speech_from * camera.sample_rate), samples, nullptr);
  return out;
}

// Copies interleaved 16-bit samples into a frame of the encoder's format;
// 32-bit samples get a ripple in bits 8 to 15 where `ripple` says so.
void FillAudio(AVFrame* frame, const int16_t* in, int samples, int channels, bool ripple = false) {
  for (int i = 0; i < samples; ++i)
    for (int c = 0; c < channels; ++c) {
      const int16_t s = in[i * channels + c];
      // The ripple fills the bits just below the 16-bit sample and leaves the lowest 8 at zero, as
      // 24-bit sound sits at the top of 32 bits. For i = 1, c = 0 it is 37 << 8 = 9472, so a
      // sample of 1 becomes 65536 + 9472 = 75008.
      const int32_t low = ripple ? ((i * 37 + c * 11) & 0xff) << 8 : 0;
      switch (frame->format) {
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s; break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(frame->data[0])[i * channels + c] = s * 65536 + low; break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->data[0])[i * channels + c] = s / 32768.0f; break;
        // Planar formats keep one plane per channel, indexed by i alone; the packed ones above
        // alternate the channels within plane 0.
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f; break;
        case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->data[c])[i] = s; break;
        default: throw std::runtime_error("unexpected sample format");
      }
    }
}

}  // namespace

// The time unit is one frame period, so frame n is simply at time n. At 30000/1001 fps the unit is
// 1001/30000 s, and frame 30 falls at 1.001 s without rounding.
EncodedCamera ConstantRate(int frames, int fps_num, int fps_den) {
  EncodedCamera camera;
  camera.time_num = fps_den;
  camera.time_den = fps_num;
  for (int n = 0; n < frames; ++n) camera.frame_times.push_back(n);
  return camera;
}

void WriteEncodedCamera(const std::string& path, const EncodedCamera& camera) {
  if (camera.frame_times.empty()) throw std::runtime_error("a camera needs frames");
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics
  // The final 0 keeps a value already set in the environment.
  setenv("SVT_LOG", "1", 0);        // SVT-AV1's, errors only
  Muxer muxer(path);
  const AVRational time_base{camera.time_num, camera.time_den};
  // The end is one time unit after the last frame's start: 50 frames at 1/25 s end at 50/25 = 2 s.
  const double seconds = static_cast<double>(camera.frame_times.back() + 1) * camera.time_num / camera.time_den;
  // Nothing starts before 0: whichever of sound and pictures comes first does.
  const double lead = std::max(0.0, -camera.audio_start);
  // With audio_start at -0.2 the lead is 0.2 s, which moves the pictures 5 units later at 1/25 s
  // and lets the sound begin at 0.
  const int64_t video_lead = std::llround(lead * camera.time_den / camera.time_num);
  const AVPixelFormat pixel_format = av_get_pix_fmt(camera.pixel_format.c_str());
  const size_t frames = camera.frame_times.size();
  // The last frame lasts as long as the one before it.
  const int64_t frame_duration = frames > 1 ? camera.frame_times[frames - 1] - camera.frame_times[frames - 2] : 1;

  Codec video = OpenEncoder(camera.codec, muxer.format(), [&](AVCodecContext* c) {
    c->width = camera.width;
    c->height = camera.height;
    c->pix_fmt = pixel_format;
    c->time_base = time_base;
    c->framerate = AVRational{camera.time_den, camera.time_num};
    c->gop_size = camera.keyframe_interval;
    c->color_range = AVColorRange(camera.range);
    c->colorspace = AVColorSpace(camera.matrix);
    c->color_primaries = AVColorPrimaries(camera.primaries);
    c->color_trc = AVColorTransferCharacteristic(camera.transfer);
    if (camera.sample_aspect_in_stream)
      c->sample_aspect_ratio = AVRational{camera.sample_aspect_num, camera.sample_aspect_den};
    SetEncoderOptions(c, camera.codec);
    if (camera.field_order != 0) {
      c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
      c->field_order = AVFieldOrder(camera.field_order);
    }
    // Applied last, so that a test's options override the settings above. The child search reaches
    // the encoder's private options ("x264-params") as well as the general ones ("bf").
    for (const auto& [name, value] : camera.encoder_options)
      CheckLibav(av_opt_set(c, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN), "cannot set " + name);
  });
  AVStream* video_stream = avformat_new_stream(muxer.format(), nullptr);
  video_stream->time_base = time_base;
  video_stream->sample_aspect_ratio = AVRational{camera.sample_aspect_num, camera.sample_aspect_den};
  // Copied once the encoder is open, because its extradata is filled in by then. The call also
  // sets codecpar's sample aspect ratio from the encoder, so the container's value has to be
  // assigned after it.
  CheckLibav(avcodec_parameters_from_context(video_stream->codecpar, video.get()), path);
  // The muxers take it from the parameters too (MP4's pasp box), whatever the stream's headers say.
  video_stream->codecpar->sample_aspect_ratio = video_stream->sample_aspect_ratio;
  if (!camera.timecode.empty()) {
    video_stream->avg_frame_rate = av_inv_q(time_base);  // the timecode track counts at the camera's rate
    av_dict_set(&video_stream->metadata, "timecode", camera.timecode.c_str(), 0);
  }
  if (camera.display_rotation != 0) {
    // The stream owns this buffer of nine 32-bit values, so nothing here frees it.
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(video_stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    av_display_rotation_set(matrix, camera.display_rotation);
  }

  // Sound: one track, and a second one if asked for.
  struct SoundTrack {
    Codec codec;
    AVStream* stream = nullptr;
    std::vector<int16_t> samples;
    Frame frame;
    // Samples per channel already given to the encoder. Times `channels` it is the read position
    // in `samples`; plus the audio lead it is the next timestamp.
    int64_t sent = 0;
  };
  std::vector<SoundTrack> tracks;
  if (!camera.audio_codec.empty()) tracks.resize(camera.second_speech.empty() ? 1 : 2);
  for (SoundTrack& track : tracks) {
    track.codec = OpenEncoder(camera.audio_codec, muxer.format(), [&](AVCodecContext* c) {
      c->sample_rate = camera.sample_rate;
      av_channel_layout_default(&c->ch_layout, camera.channels);
      // Deeper sound needs an encoder that takes packed 32-bit samples. Otherwise the encoder's
      // first listed format is used, and FillAudio converts to it or throws.
      c->sample_fmt = camera.audio_bits > 16 ? AV_SAMPLE_FMT_S32 : c->codec->sample_fmts[0];
      if (camera.audio_bits > 16) c->bits_per_raw_sample = camera.audio_bits;
      // One tick per sample, so that timestamps are plain sample counts.
      c->time_base = AVRational{1, camera.sample_rate};
      if (camera.audio_codec == "aac" || camera.audio_codec == "libopus") c->bit_rate = 96000;
    });
    track.stream = avformat_new_stream(muxer.format(), nullptr);
    track.stream->time_base = track.codec->time_base;
    CheckLibav(avcodec_parameters_from_context(track.stream->codecpar, track.codec.get()), path);
  }
  muxer.Open(camera.muxer_options);

  // Pictures: the pattern of the camera, frame by frame, in the encoder's format.
  const VideoInfo vi = generated::VideoDescription(camera.width, camera.height, 25, 1,
                                                     static_cast<int>(camera.frame_times.size()));
  frameserver::ScriptEnvironment env;
  cli::app::PatternClip pattern(vi, std::to_string(camera.camera), camera.camera == 1 ? 0x3b6fb6 : 0x3a9d5d,
                                camera.camera);
  // The pattern is 8-bit 4:2:0; this converts it to the encoder's pixel format at the same size.
  cli::libav::ScalerPtr scaler(sws_getContext(camera.width, camera.height, AV_PIX_FMT_YUV420P, camera.width,
                                              camera.height, pixel_format, SWS_BICUBIC, nullptr, nullptr, nullptr));
  Frame picture(av_frame_alloc());
  picture->format = pixel_format;
  picture->width = camera.width;
  picture->height = camera.height;
  CheckLibav(av_frame_get_buffer(picture.get(), 0), path);

  // Sound, interleaved with the pictures by time.
  const int64_t sample_count = std::llround(seconds * camera.sample_rate);
  // The sound's first timestamp, in samples. Starting 0.5 s late at 48000 Hz it is 24000; starting
  // early, the lead cancels audio_start and it is 0.
  const int64_t audio_lead = std::llround((lead + camera.audio_start) * camera.sample_rate);
  for (size_t t = 0; t < tracks.size(); ++t) {
    SoundTrack& track = tracks[t];
    // A copy, so that the second track can change its speech alone. Where the camera has samples
    // of its own, SpeechSamples prefers them and both tracks carry the same sound.
    EncodedCamera speaker = camera;
    if (t == 1) speaker.speech = camera.second_speech;
    track.samples = SpeechSamples(speaker, sample_count);
    track.frame.reset(av_frame_alloc());
    track.frame->format = track.codec->sample_fmt;
    track.frame->sample_rate = camera.sample_rate;
    av_channel_layout_copy(&track.frame->ch_layout, &track.codec->ch_layout);
    // frame_size is known once the encoder is open. It is 0 for encoders that take blocks of any
    // length, such as PCM, and 1024 is used for those. The count also sizes the buffer allocated
    // next.
    track.frame->nb_samples = track.codec->frame_size > 0 ? track.codec->frame_size : 1024;
    CheckLibav(av_frame_get_buffer(track.frame.get(), 0), path);
  }
  // Sends each track's blocks that start at or before `until` seconds. Progress is kept in `sent`,
  // so successive calls with growing times carry on where the last one stopped.
  auto send_sound_until = [&](double until) {
    for (SoundTrack& track : tracks) {
      AVFrame* sound = track.frame.get();
      const int capabilities = track.codec->codec->capabilities;
      while (track.sent < sample_count && static_cast<double>(audio_lead + track.sent) / camera.sample_rate <= until) {
        // The encoder may still hold a reference to the buffer of the last block. This swaps in a
        // new buffer where it is shared, so that filling it does not alter sound still queued.
        CheckLibav(av_frame_make_writable(sound), path);
        const int n = static_cast<int>(std::min<int64_t>(sound->nb_samples, sample_count - track.sent));
        // 96000 samples in blocks of 1024 leave a last block of 768. An encoder with neither
        // capability gets no such block, and the track ends that much earlier.
        if (n < sound->nb_samples && !(capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
            !(capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
          break;  // a short last frame that this encoder cannot take
        sound->nb_samples = n;
        FillAudio(sound, track.samples.data() + track.sent * camera.channels, n, camera.channels,
                  camera.audio_bits > 16);
        sound->pts = audio_lead + track.sent;
        track.sent += n;
        muxer.Encode(track.codec.get(), track.stream, sound);
      }
    }
  };

  for (size_t n = 0; n < camera.frame_times.size(); ++n) {
    // Encoders keep references to pictures while they reorder B-frames; painting into a shared
    // buffer would change frames not yet encoded.
    CheckLibav(av_frame_make_writable(picture.get()), path);
    if (camera.paint) {
      camera.paint(static_cast<int>(n), picture.get());
    } else {
      const PVideoFrame frame = pattern.GetFrame(static_cast<int>(n), &env);
      const uint8_t* planes[4] = {frame->data(0), frame->data(1), frame->data(2), nullptr};
      const int pitches[4] = {frame->layout(0).pitch, frame->layout(1).pitch, frame->layout(2).pitch, 0};
      sws_scale(scaler.get(), planes, pitches, 0, camera.height, picture->data, picture->linesize);
    }
    if (camera.field_order != 0) {
      // The odd rows are the bottom field. The luma value 16 is black in limited range, and the
      // byte-wise fill relies on one byte per sample. It comes after painting or scaling, which
      // would overwrite it.
      for (int y = 1; y < camera.height; y += 2)
        std::memset(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0], 16,
                    static_cast<size_t>(camera.width));
      // x264 takes the field order from each frame.
#ifdef AV_FRAME_FLAG_INTERLACED
      picture->flags |= AV_FRAME_FLAG_INTERLACED;
      // Bottom field first has no flag of its own: it is an interlaced frame without this one.
      if (camera.field_order == AV_FIELD_TT) picture->flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
      // libav versions without the flag carry the same facts in these two fields.
      picture->interlaced_frame = 1;
      picture->top_field_first = camera.field_order == AV_FIELD_TT ? 1 : 0;
#endif
    }
    picture->pts = video_lead + camera.frame_times[n];
    // Sound due by this picture's time goes first, so that neither stream runs far ahead and the
    // muxer has little to hold back. For a picture at 25 units of 1/25 s, blocks starting up to
    // 1.0 s are sent.
    send_sound_until(static_cast<double>(picture->pts) * camera.time_num / camera.time_den);
    muxer.Encode(video.get(), video_stream, picture.get(), frame_duration);
  }
  // A time beyond any sound sends what is left of each track. The flushes that follow bring out
  // the packets the encoders still hold, and they must precede the trailer.
  send_sound_until(1e18);
  muxer.Encode(video.get(), video_stream, nullptr, frame_duration);
  for (SoundTrack& track : tracks) muxer.Encode(track.codec.get(), track.stream, nullptr);
  muxer.Close();
}

StreamTags TagsOf(const std::string& path) {
  const OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  const cli::libav::InputContextPtr& format = opened.format;
  const int video = opened.index;
  const AVStream* stream = format->streams[video];
  StreamTags tags;
  tags.range = stream->codecpar->color_range;
  tags.matrix = stream->codecpar->color_space;
  tags.primaries = stream->codecpar->color_primaries;
  tags.transfer = stream->codecpar->color_trc;
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // Nine values are read from the side data, so a shorter block is treated as absent. The separate
  // flag tells a matrix without rotation from no matrix at all, since both leave the angle at 0.
  if (matrix && size >= 9 * sizeof(int32_t)) {
    tags.has_display_matrix = true;
    tags.display_rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  }
  return tags;
}

// Works in two passes: demuxing finds the sound's PID and the file positions of its PES packets
// within the time range, then the bytes are changed in memory and written back at the same length.
// Throws when no sound packet with a known position lies in the range.
void GarbleTransportStreamSound(const std::string& path, double from, double to, bool keep_packet_starts) {
  constexpr size_t kTsPacket = 188;
  int64_t first = -1, last = -1;  // file positions of the first and last TS packet to garble
  int pid = -1;
  {
    // The inner scope closes the demuxer before the file is opened for writing.
    const OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
    AVFormatContext* format = opened.format.get();
    const AVStream* sound = format->streams[opened.index];
    pid = sound->id;  // a transport stream's stream id is its PID
    // Transport streams often start at a time other than 0, and the range counts from the start.
    // With a start_time of 1400000 microseconds, a packet stamped 3.4 s is at 2.0 s.
    const double start = format->start_time == AV_NOPTS_VALUE ? 0 : static_cast<double>(format->start_time) / AV_TIME_BASE;
    cli::libav::PacketPtr packet(av_packet_alloc());
    // Only the first sound packet of each PES packet has its position.
    while (av_read_frame(format, packet.get()) >= 0) {
      // For packets of other streams this time is meaningless, as it uses the sound's time base;
      // the stream check in the condition below discards it.
      const double at = static_cast<double>(packet->pts) * av_q2d(sound->time_base) - start;
      if (packet->stream_index == opened.index && packet->pos >= 0 && at >= from && at <= to) {
        if (first < 0) first = packet->pos;
        last = packet->pos;
      }
      av_packet_unref(packet.get());
    }
  }
  if (first < 0 || pid < 0) throw std::runtime_error(path + ": no sound packets to garble");
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // To the end of the last PES packet: up to the next one's start.
  for (size_t at = static_cast<size_t>(first); at + kTsPacket <= bytes.size(); at += kTsPacket) {
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // 0x47 is the sync byte that opens each TS packet. Checking it at every step confirms that the
    // walk is still aligned before anything is overwritten.
    if (header[0] != 0x47) throw std::runtime_error(path + ": not a transport stream of 188-byte packets");
    const bool starts_pes = (header[1] & 0x40) != 0;
    // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x01 give 0x101, or 257,
    // and the 0x40 bit above marks the start of a PES packet.
    if ((((header[1] & 0x1f) << 8) | header[2]) != pid) continue;
    // `last` is where the last chosen PES packet begins. Its continuation packets come after that
    // and are still garbled; the next start on this PID ends the walk.
    if (starts_pes && at > static_cast<size_t>(last)) break;
    if (starts_pes && keep_packet_starts) continue;
    // Starting at byte 4 keeps the sync byte, PID and continuity counter. The filler depends just
    // on the file position, so each run gives the same damage.
    for (size_t i = 4; i < kTsPacket; ++i) bytes[at + i] = static_cast<char>(0x5a ^ ((at + i) * 37));
  }
  file.clear();
  // A file stream needs a seek between reading and writing, and the whole file is rewritten from
  // its beginning.
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error(path + ": cannot be written");
}

// Counts audio packets from 0, copies the payload of the chosen one, finds those bytes in the file
// and overwrites them there. The time returned is the packet's own timestamp, with the file's
// start time not subtracted.
double DamageAudioPacket(const std::string& path, int nth) {
  const OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_AUDIO);
  const cli::libav::InputContextPtr& format = opened.format;
  const int audio = opened.index;
  cli::libav::PacketPtr packet(av_packet_alloc());
  std::string payload;
  double seconds = 0;
  // The unref sits in the loop's step so that `continue` passes through it too; `break` skips it,
  // hence the explicit one before it.
  for (int seen = 0; av_read_frame(format.get(), packet.get()) >= 0; av_packet_unref(packet.get())) {
    // The short circuit advances `seen` on audio packets alone.
    if (packet->stream_index != audio || seen++ != nth) continue;
    payload.assign(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    seconds = static_cast<double>(packet->pts) * av_q2d(format->streams[audio]->time_base);
    av_packet_unref(packet.get());
    break;
  }
  // The payload is empty when the file has too few audio packets. A very short one is refused too,
  // as its bytes could easily turn up elsewhere in the file.
  if (payload.size() < 16) throw std::runtime_error(path + ": no such audio packet");
  // The payload is found by its bytes, whatever the container puts around it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find(payload);
  // A container that cuts payloads into pieces, as a transport stream does every 188 bytes, can
  // end up here.
  if (at == std::string::npos) throw std::runtime_error(path + ": the packet is not stored whole");
  std::string garbage(payload.size(), '\0');
  // The same length as the payload, so that the sizes and offsets stored in the container still
  // hold.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(0x5a ^ (i * 37));
  file.clear();
  file.seekp(static_cast<std::streamoff>(at));
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  return seconds;
}

}  // namespace testing_support
