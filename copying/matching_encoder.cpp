#include "copying/matching_encoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "copying/hevc_set_ids.h"
#include "copying/nal_units.h"
#include "libav/libav_error.h"

namespace cli::copying {

const char* EncoderProfileName(int codec_id, int profile) {
  if (codec_id == AV_CODEC_ID_HEVC) {
    switch (profile) {
      case FF_PROFILE_HEVC_MAIN: return "main";
      case FF_PROFILE_HEVC_MAIN_10: return "main10";
      case FF_PROFILE_HEVC_REXT: return "";
      default: return nullptr;
    }
  }
  if (codec_id != AV_CODEC_ID_H264) return nullptr;
  switch (profile & ~FF_PROFILE_H264_CONSTRAINED & ~FF_PROFILE_H264_INTRA) {
    case FF_PROFILE_H264_BASELINE: return "baseline";
    case FF_PROFILE_H264_MAIN: return "main";
    case FF_PROFILE_H264_HIGH: return "high";
    case FF_PROFILE_H264_HIGH_10: return "high10";
    case FF_PROFILE_H264_HIGH_422: return "high422";
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE: return "high444";
    default: return nullptr;
  }
}

std::vector<uint8_t> LengthPrefixed(const uint8_t* data, int size, int length_size) {
  std::vector<uint8_t> out;
  // The start of each unit: after 00 00 01 (a 00 before it belongs to the code).
  std::vector<int> starts;
  for (int i = 0; i + 2 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  for (size_t u = 0; u < starts.size(); ++u) {
    int end = u + 1 < starts.size() ? starts[u + 1] - 3 : size;
    while (end > starts[u] && data[end - 1] == 0) --end;  // trailing zeros and a 4-byte code's first byte
    const int length = end - starts[u];
    if (length <= 0) continue;
    if (length_size < 4 && length >> (8 * length_size) != 0)
      throw std::runtime_error("a re-encoded NAL unit of " + std::to_string(length) + " bytes is too long for the " +
                               std::to_string(length_size) + "-byte lengths of the camera's");
    AppendLengthPrefixed(out, data + starts[u], static_cast<size_t>(length), length_size);
  }
  return out;
}

MatchingEncoder::MatchingEncoder(const AVCodecParameters* source, int64_t fps_num, int64_t fps_den,
                                 const output::WriterSettings& settings, int length_size, const std::string& output,
                                 int set_id)
    : output_(output), length_size_(length_size), frame_(av_frame_alloc()) {
  const bool hevc = source->codec_id == AV_CODEC_ID_HEVC;
  const char* name = hevc ? "libx265" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw std::runtime_error(output_ + ": this FFmpeg has no " + name + " encoder");
  context_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = context_.get();
  if (!c || !frame_) Fail("cannot set up the video encoder", AVERROR(ENOMEM));
  c->width = source->width;
  c->height = source->height;
  c->pix_fmt = AVPixelFormat(source->format);
  c->time_base = AVRational{static_cast<int>(fps_den), static_cast<int>(fps_num)};
  c->framerate = AVRational{static_cast<int>(fps_num), static_cast<int>(fps_den)};
  c->sample_aspect_ratio = source->sample_aspect_ratio;
  c->color_range = source->color_range;
  c->color_primaries = source->color_primaries;
  c->color_trc = source->color_trc;
  c->colorspace = source->color_space;
  c->chroma_sample_location = source->chroma_location;
  // x265 works out the level from the stream itself; x264 writes the one given.
  if (source->level > 0 && !hevc) c->level = source->level;
  c->thread_count = 0;
  const char* profile = EncoderProfileName(source->codec_id, source->profile);
  if (profile && *profile) av_opt_set(c->priv_data, "profile", profile, 0);
  av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
  av_opt_set(c->priv_data, "crf", std::to_string(settings.crf).c_str(), 0);
  // A picture sent as a keyframe is an IDR one, not an open GOP's I picture.
  av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
  // The parameter sets come before each IDR picture (repeat-headers), and
  // in the global header too, for the output's description; x265 says
  // nothing but errors, and with closed GOPs makes a forced keyframe an IDR
  // picture (open, a CRA one that goes on counting its pictures from the
  // stream before).
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::string x264_params = "repeat-headers=1";
  // A camera whose NAL units' lengths take fewer than 4 bytes holds shorter
  // slices only: x264 splits its pictures into slices that fit, with room
  // for its estimate of the emulation prevention bytes.
  if (set_id >= 0 && !hevc) x264_params += ":sps-id=" + std::to_string(set_id);
  rewrite_hevc_ids_ = hevc && set_id == kHevcRewrittenSetId;
  if (length_size < 4) x264_params += ":slice-max-size=" + std::to_string(((1 << (8 * length_size)) - 1) * 15 / 16);
  av_opt_set(c->priv_data, hevc ? "x265-params" : "x264-params",
             hevc ? "repeat-headers=1:open-gop=0:log-level=error" : x264_params.c_str(), 0);
  const int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) Fail(std::string("cannot open the ") + name + " encoder for the re-encoded stretches", error);
  // x265 leaves has_b_frames unset: its B-pyramid reorders by two at most,
  // as x264's does.
  reorder_delay_ = hevc ? std::max(c->has_b_frames, 2) : c->has_b_frames;
}

MatchingEncoder::~MatchingEncoder() = default;

void MatchingEncoder::Fail(const std::string& what, int error) const {
  throw std::runtime_error(output_ + ": " + what + ": " + libav::LibavErrorText(error));
}

int MatchingEncoder::reorder_delay() const { return reorder_delay_; }

std::vector<uint8_t> MatchingEncoder::headers() const {
  const AVCodecContext* c = context_.get();
  if (!c->extradata) return {};
  const std::vector<uint8_t> units = LengthPrefixed(c->extradata, c->extradata_size, 4);
  return rewrite_hevc_ids_ ? WithHevcSetIds(units, 4) : units;
}

void MatchingEncoder::Send(const AVFrame* picture, bool idr) {
  int error = av_frame_ref(frame_.get(), picture);
  if (error < 0) Fail("cannot hold a frame", error);
  // The picture type forces the encoder's; the decoder's is not wanted.
  frame_->pict_type = idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame_->pts = sent_++;
  error = avcodec_send_frame(context_.get(), frame_.get());
  av_frame_unref(frame_.get());
  if (error < 0) Fail("cannot encode a frame", error);
}

void MatchingEncoder::Finish() {
  const int error = avcodec_send_frame(context_.get(), nullptr);
  if (error < 0 && error != AVERROR_EOF) Fail("cannot encode", error);
}

bool MatchingEncoder::Receive(AVPacket* packet) {
  const int error = avcodec_receive_packet(context_.get(), packet);
  if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return false;
  if (error < 0) Fail("cannot encode", error);
  std::vector<uint8_t> units;
  try {
    units = LengthPrefixed(packet->data, packet->size, length_size_);
    if (rewrite_hevc_ids_) units = WithHevcSetIds(units, length_size_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(output_ + ": " + e.what());
  }
  AVPacket* framed = av_packet_alloc();
  if (!framed) Fail("cannot hold a packet", AVERROR(ENOMEM));
  int made = av_new_packet(framed, static_cast<int>(units.size()));
  if (made < 0) {
    av_packet_free(&framed);
    Fail("cannot hold a packet", made);
  }
  std::copy(units.begin(), units.end(), framed->data);
  av_packet_copy_props(framed, packet);
  av_packet_unref(packet);
  av_packet_move_ref(packet, framed);
  av_packet_free(&framed);
  return true;
}

}  // namespace cli::copying
