#include "sound/sound_chunks.h"

#include "common/decoding_threads.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/interrupt.h"
#include "common/warnings.h"
#include "libav/input_opens.h"
#include "libav/libav_error.h"
#include "libav/libav_handles.h"
#include "libav/libav_log.h"
#include "libav/read_failure.h"

namespace cli::sound {
namespace {

// Packets decoded before a chunk's first one, and past its last one to
// compare with the next chunk's first frames. Transform codecs carry one
// frame's overlap (MP3 also a reservoir of earlier bytes, a few frames at
// most); Opus's predictions settle more slowly; FLAC's frames stand alone.
// AAC's noise substitution draws from a random state that every earlier
// noise band advances, so a decoder started later gives other noise, long
// after the join. libavcodec's AAC decoder sets that state once, when it is
// opened (a flush keeps it), and moves it only where a band's codebook is
// noise, by a fixed count of draws per band: whether a chunk draws noise
// is the bitstream's, not the state's. So a chunk draws none exactly where
// its own decoder's state is still the opening one once it is decoded. Two
// primer packets of noise tell: the second one's output depends on the
// random state before the first, and on nothing else of the decoder (its
// overlap is the first's, its window the first's). A chunk that draws noise
// is decoded again in order by one decoder that sees every such chunk,
// whose random state is then the one a decoder reading the whole track
// has. Where the primers cannot tell (the last chunk, whose decoder is
// drained; damage), the chunk is decoded a second time by a decoder whose
// random state a primer has moved on, and it draws noise where the two
// differ (to the bit, before any conversion). Where speech is coded with
// noise, most chunks draw some: while the chunk checked last drew noise,
// only every eighth chunk is decoded apart and checked, and the others go
// to the in-order decoder as they are, which would decode them anyway.
// Other AAC profiles are decoded by one decoder.
struct Overlap {
  int pre_roll = 16;
  int check = 16;
  bool one_decoder = false;
  bool noise_check = false;
};

Overlap OverlapFor(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_FLAC: return {2, 2, false};
    case AV_CODEC_ID_OPUS: return {50, 50, false};
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return {0, 0, true};
    // Speex chunks decoded apart differ from one decoder by one on a few
    // samples long after any pre-roll, where no check sees it: one decoder
    // reads it in order.
    case AV_CODEC_ID_SPEEX: return {0, 0, true};
    default: return {};
  }
}

// The packed sample format of PCM that is read as stored; NONE for any other codec.
AVSampleFormat DirectFormatOf(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_PCM_U8: return AV_SAMPLE_FMT_U8;
    case AV_CODEC_ID_PCM_S16LE: return AV_SAMPLE_FMT_S16;
    case AV_CODEC_ID_PCM_S32LE: return AV_SAMPLE_FMT_S32;
    case AV_CODEC_ID_PCM_F32LE: return AV_SAMPLE_FMT_FLT;
    case AV_CODEC_ID_PCM_F64LE: return AV_SAMPLE_FMT_DBL;
    default: return AV_SAMPLE_FMT_NONE;
  }
}

// Sound stored as samples (WAV's 24-bit, big-endian...): decoding is a copy,
// less work than handing chunks to other threads.
bool PcmCodec(AVCodecID codec) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  return descriptor && descriptor->type == AVMEDIA_TYPE_AUDIO && std::string(descriptor->name).rfind("pcm_", 0) == 0;
}

struct Packet {
  libav::PacketPtr packet;
  int64_t start = SoundFrame::kNoTime;  // in ticks
  int64_t end = SoundFrame::kNoTime;
};

// Where one decoded frame lies in its run's buffers, and what it came out of.
struct FrameSpan {
  int64_t pts = SoundFrame::kNoTime;
  int64_t packet_pts = SoundFrame::kNoTime;
  int packet = 0;                        // the index of the packet it came out of
  size_t samples_at = 0, samples = 0;    // in Decoded::samples
  size_t channels_at = 0, channels = 0;  // in Decoded::channels
};

// What one decoder gave for a run of packets: the frames of each packet in
// order, each tagged with the packet it came out of. Their samples lie end
// to end in two buffers, not a pair of vectors per frame: a run is reused
// for chunk after chunk (see Pipeline::Buffers), so that decoding allocates
// nothing and touches no fresh pages once the first chunks have grown them.
struct Decoded {
  std::vector<FrameSpan> frames;
  std::vector<int16_t> samples;   // every frame's, interleaved
  std::vector<int16_t> channels;  // every frame's channels beside the mix, where kept
  std::vector<uint64_t> raw;      // per frame, where asked: a hash of the decoder's own samples
  std::vector<SoundDamage> damage;
  std::vector<int> damage_packet;

  // Empties the run, keeping what its buffers have grown to.
  void Clear() {
    frames.clear();
    samples.clear();
    channels.clear();
    raw.clear();
    damage.clear();
    damage_packet.clear();
  }
};

// Whether the frames and damage of `head`'s first `packets` packets are those of `past`.
bool SameStart(const Decoded& head, const Decoded& past, int packets) {
  size_t frames = 0, damage = 0;
  while (frames < head.frames.size() && head.frames[frames].packet < packets) ++frames;
  while (damage < head.damage.size() && head.damage_packet[damage] < packets) ++damage;
  if (frames != past.frames.size() || damage != past.damage.size()) return false;
  auto same = [](const std::vector<int16_t>& a, size_t a_at, size_t a_count, const std::vector<int16_t>& b, size_t b_at,
                 size_t b_count) {
    return a_count == b_count && std::equal(a.begin() + static_cast<std::ptrdiff_t>(a_at),
                                            a.begin() + static_cast<std::ptrdiff_t>(a_at + a_count),
                                            b.begin() + static_cast<std::ptrdiff_t>(b_at));
  };
  for (size_t i = 0; i < frames; ++i) {
    const FrameSpan &x = head.frames[i], &y = past.frames[i];
    // The channels beside the mix where both have them: one decoded after
    // they stopped being made has none.
    if (x.pts != y.pts || x.packet != y.packet ||
        !same(head.samples, x.samples_at, x.samples, past.samples, y.samples_at, y.samples) ||
        (x.channels > 0 && y.channels > 0 &&
         !same(head.channels, x.channels_at, x.channels, past.channels, y.channels_at, y.channels)))
      return false;
  }
  for (size_t i = 0; i < damage; ++i)
    if (head.damage[i].start != past.damage[i].start || head.damage_packet[i] != past.damage_packet[i]) return false;
  return true;
}

// A channel's name as the command says it: "left", "centre", else libav's description.
std::string ChannelName(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT: return "left";
    case AV_CHAN_FRONT_RIGHT: return "right";
    case AV_CHAN_FRONT_CENTER: return "centre";
    case AV_CHAN_LOW_FREQUENCY: return "LFE";
    default: break;
  }
  char name[64];
  return av_channel_description(name, sizeof name, channel) < 0 ? "" : name;
}

// Packets given to the decoders, by path.
std::mutex packets_mutex;
std::map<std::string, int64_t>& PacketsDecoded() {
  static std::map<std::string, int64_t> packets;
  return packets;
}

}  // namespace

// One decoder of the stream, with its conversion to 16-bit samples.
class StreamDecoder {
 public:
  StreamDecoder(const std::string& path, const AVStream* stream, const SoundChunkOptions& options) : path_(path) {
    const bool mix_to_mono = options.mix_to_mono;
    const AVCodecParameters* par = stream->codecpar;
    direct_format_ = DirectFormatOf(par->codec_id);
    AVChannelLayout in_layout{};
    AVSampleFormat in_format = direct_format_;
    int error = 0;
    if (direct_format_ == AV_SAMPLE_FMT_NONE) {
      const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
      if (!decoder) Fail("its audio cannot be decoded", 0);
      codec_.reset(avcodec_alloc_context3(decoder));
      if (!codec_) Fail("its audio cannot be decoded", AVERROR(ENOMEM));
      if ((error = avcodec_parameters_to_context(codec_.get(), par)) < 0) Fail("its audio cannot be decoded", error);
      codec_->pkt_timebase = stream->time_base;
      codec_->thread_count = 1;
      if ((error = avcodec_open2(codec_.get(), decoder, nullptr)) < 0) Fail("its audio cannot be decoded", error);
      sample_rate_ = codec_->sample_rate;
      in_format = codec_->sample_fmt;
      if ((error = av_channel_layout_copy(&in_layout, &codec_->ch_layout)) < 0) Fail("its audio cannot be decoded", error);
    } else {
      sample_rate_ = par->sample_rate;
      if ((error = av_channel_layout_copy(&in_layout, &par->ch_layout)) < 0) Fail("its audio cannot be read", error);
      if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, in_layout.nb_channels);
      bytes_per_frame_ = av_get_bytes_per_sample(direct_format_) * in_layout.nb_channels;
    }
    channels_ = mix_to_mono ? 1 : in_layout.nb_channels;
    if (sample_rate_ <= 0 || in_layout.nb_channels <= 0) {
      av_channel_layout_uninit(&in_layout);
      Fail("its audio cannot be decoded", 0);
    }
    const ChannelRequest& request = options.channels;
    for (int c = 0; c < in_layout.nb_channels; ++c) {
      const AVChannel channel = av_channel_layout_channel_from_index(&in_layout, static_cast<unsigned>(c));
      if (channel == AV_CHAN_FRONT_CENTER) centre_ = c;
      names_.push_back(in_layout.order == AV_CHANNEL_ORDER_UNSPEC ? "" : ChannelName(channel));
    }
    const bool given = mix_to_mono && request.kind == ChannelRequest::Kind::kGiven;
    if (given && request.channels.back() >= in_layout.nb_channels) {
      av_channel_layout_uninit(&in_layout);
      Fail(
          (request.asked.empty() ? "--control-channel " + std::to_string(request.channels.back() + 1) : request.asked) +
              ": its sound has " + std::to_string(names_.size()) + (names_.size() == 1 ? " channel" : " channels"),
          0);
    }
    // By their sound: every channel is kept beside the mix until the choice.
    if (mix_to_mono && request.kind == ChannelRequest::Kind::kBySound && in_layout.nb_channels > 1) {
      SwrContext* split = nullptr;
      error = swr_alloc_set_opts2(&split, &in_layout, AV_SAMPLE_FMT_S16, sample_rate_, &in_layout, in_format,
                                  sample_rate_, 0, nullptr);
      split_.reset(split);
      if (error < 0 || (error = swr_init(split)) < 0) {
        av_channel_layout_uninit(&in_layout);
        Fail("its audio cannot be converted", error);
      }
    }
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, channels_);
    SwrContext* resampler = nullptr;
    error = swr_alloc_set_opts2(&resampler, &out_layout, AV_SAMPLE_FMT_S16, sample_rate_, &in_layout, in_format,
                                sample_rate_, 0, nullptr);
    // Channels in no order that libav names (9, 10, 12, 32 of them) give
    // the resampler nothing to mix by: to mono, each counts alike.
    // Channels given by --control-channel count alike too, the others not at all.
    const bool unnamed = in_layout.order == AV_CHANNEL_ORDER_UNSPEC && channels_ != in_layout.nb_channels;
    std::vector<double> matrix(unnamed || given ? static_cast<size_t>(in_layout.nb_channels) : 0,
                               given ? 0.0 : 1.0 / in_layout.nb_channels);
    if (given)
      for (int c : request.channels)
        matrix[static_cast<size_t>(c)] = 1.0 / static_cast<double>(request.channels.size());
    av_channel_layout_uninit(&in_layout);
    resampler_.reset(resampler);
    if (error >= 0 && !matrix.empty())
      error = swr_set_matrix(resampler, matrix.data(), static_cast<int>(matrix.size()));
    if (error < 0 || (error = swr_init(resampler)) < 0) Fail("its audio cannot be converted", error);
  }

  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;
  ~StreamDecoder() {
    if (packets_ == 0) return;
    std::lock_guard<std::mutex> lock(packets_mutex);
    PacketsDecoded()[path_] += packets_;
  }

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  bool direct() const { return direct_format_ != AV_SAMPLE_FMT_NONE; }
  // The track's channels as its layout names them, and its centre's index (-1: none).
  const std::vector<std::string>& channel_names() const { return names_; }
  int centre() const { return centre_; }
  // Whether every channel is handed out beside the mix (SoundFrame::channels).
  bool splits() const { return split_ != nullptr; }
  // Where `mixed_as_ever` turns true (the channels chosen are all of them,
  // mixed as the resampler mixes them), the channels beside the mix are no
  // longer made: nothing reads them.
  void SplitUntil(const std::atomic<bool>* mixed_as_ever) { mixed_as_ever_ = mixed_as_ever; }
  // Each frame also gets a hash of the decoder's samples as they come out;
  // `only`: and no converted samples.
  void HashFrames(bool only = false) {
    hash_ = true;
    hash_only_ = only;
  }

  // Decodes one packet (null: the end), appending its frames and damage, tagged `index`.
  void Decode(const Packet* packet, int index, Decoded* out) {
    if (packet) ++packets_;
    if (direct()) {
      if (!packet) return;
      const AVPacket* p = packet->packet.get();
      const int count = bytes_per_frame_ > 0 ? p->size / bytes_per_frame_ : 0;
      const uint8_t* in[1] = {p->data};
      Convert(in, count, packet->start, packet->start, index, out);
      return;
    }
    AVCodecContext* codec = codec_.get();
    int error = avcodec_send_packet(codec, packet ? packet->packet.get() : nullptr);
    if (packet && error < 0 && error != AVERROR(EAGAIN)) NoteDamage(*packet, index, out);
    for (;;) {
      error = avcodec_receive_frame(codec, frame_.get());
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
      if (error < 0) {
        if (packet) NoteDamage(*packet, index, out);
        if (!packet) break;
        continue;
      }
      AVFrame* frame = frame_.get();
      const int64_t pts = frame->pts == AV_NOPTS_VALUE ? SoundFrame::kNoTime : frame->pts;
      if (hash_ && frame->nb_samples > 0) out->raw.push_back(HashOf(frame));
      if (hash_only_) {
        av_frame_unref(frame);
        continue;
      }
      Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, pts,
              packet ? packet->start : SoundFrame::kNoTime, index, out);
      av_frame_unref(frame);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int error) const {
    throw std::runtime_error(path_ + ": " + what + (error < 0 ? " (" + libav::LibavErrorText(error) + ")" : ""));
  }

  void NoteDamage(const Packet& packet, int index, Decoded* out) {
    out->damage.push_back({packet.start, packet.end});
    out->damage_packet.push_back(index);
  }

  void Convert(const uint8_t** in, int count, int64_t pts, int64_t packet_pts, int index, Decoded* out) {
    if (count <= 0) return;
    FrameSpan frame;
    frame.pts = pts;
    frame.packet_pts = packet_pts;
    frame.packet = index;
    frame.samples_at = out->samples.size();
    out->samples.resize(frame.samples_at + static_cast<size_t>(count) * static_cast<size_t>(channels_));
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out->samples.data() + frame.samples_at)};
    const int converted = swr_convert(resampler_.get(), to, count, in, count);
    if (converted < 0) Fail("its audio cannot be converted", converted);
    frame.samples = static_cast<size_t>(converted) * static_cast<size_t>(channels_);
    out->samples.resize(frame.samples_at + frame.samples);
    if (converted == 0) return;
    if (split_ && !(mixed_as_ever_ && mixed_as_ever_->load(std::memory_order_relaxed))) {
      frame.channels_at = out->channels.size();
      out->channels.resize(frame.channels_at + static_cast<size_t>(count) * names_.size());
      uint8_t* all[1] = {reinterpret_cast<uint8_t*>(out->channels.data() + frame.channels_at)};
      const int split = swr_convert(split_.get(), all, count, in, count);
      if (split < 0) Fail("its audio cannot be converted", split);
      frame.channels = static_cast<size_t>(split) * names_.size();
      out->channels.resize(frame.channels_at + frame.channels);
    }
    out->frames.push_back(frame);
  }

  static uint64_t HashOf(const AVFrame* frame) {
    const int planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    const size_t bytes = static_cast<size_t>(frame->nb_samples) *
                         static_cast<size_t>(av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format))) *
                         static_cast<size_t>(planar ? 1 : frame->ch_layout.nb_channels);
    // Four lanes of words side by side, each a chain of multiplies of its
    // own, folded into one at the end: a quarter of one chain's latency.
    constexpr uint64_t kPrime = 1099511628211ull;
    auto mix = [](uint64_t hash, uint64_t word) {
      hash = (hash ^ word) * kPrime;
      return hash ^ (hash >> 29);
    };
    uint64_t lanes[4] = {1469598103934665603ull, 1469598103934665604ull, 1469598103934665605ull,
                         1469598103934665606ull};
    for (int p = 0; p < planes; ++p) {
      const uint8_t* data = frame->extended_data[p];
      size_t i = 0;
      for (; i + 32 <= bytes; i += 32) {
        uint64_t words[4];
        std::memcpy(words, data + i, 32);
        for (int k = 0; k < 4; ++k) lanes[k] = mix(lanes[k], words[k]);
      }
      for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        lanes[0] = mix(lanes[0], word);
      }
      for (; i < bytes; ++i) lanes[0] = (lanes[0] ^ data[i]) * kPrime;
    }
    uint64_t hash = lanes[0];
    for (int k = 1; k < 4; ++k) hash = mix(hash, lanes[k]);
    return hash;
  }

  std::string path_;
  bool hash_ = false, hash_only_ = false;
  int64_t packets_ = 0;  // given to Decode, counted for the path when the decoder goes
  AVSampleFormat direct_format_ = AV_SAMPLE_FMT_NONE;
  int bytes_per_frame_ = 0;
  libav::CodecContextPtr codec_;
  libav::ResamplerPtr resampler_;
  libav::ResamplerPtr split_;  // every channel as it is, where chosen by their sound
  const std::atomic<bool>* mixed_as_ever_ = nullptr;
  std::vector<std::string> names_;
  int centre_ = -1;
  libav::FramePtr frame_{av_frame_alloc()};
  int sample_rate_ = 0;
  int channels_ = 0;
};

namespace {

// Bits written from the most significant down.
class BitWriter {
 public:
  void Put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// One channel's long window whose first scale factor band is noise.
void PutNoiseChannel(BitWriter& bits) {
  bits.Put(100, 8);  // global gain
  bits.Put(13, 4);   // the band's codebook: noise
  bits.Put(1, 5);    // one band long
  bits.Put(256, 9);  // its energy, as the first noise band gives it
  bits.Put(0, 3);    // no pulses, no temporal noise shaping, no gain control
}

// An AAC-LC frame of one channel element (mono: single, stereo: pair) whose
// only band is noise: decoding it moves the decoder's random state on.
libav::PacketPtr NoisePrimer(int channels) {
  BitWriter bits;
  auto window = [&] {
    bits.Put(0, 1);  // reserved
    bits.Put(0, 2);  // only long
    bits.Put(0, 1);  // sine window
    bits.Put(1, 6);  // one band
    bits.Put(0, 1);  // no prediction
  };
  if (channels == 1) {
    bits.Put(0, 3);  // single channel element
    bits.Put(0, 4);  // its tag
    bits.Put(100, 8);
    window();
    bits.Put(13, 4);
    bits.Put(1, 5);
    bits.Put(256, 9);
    bits.Put(0, 3);
  } else {
    bits.Put(1, 3);  // channel pair element
    bits.Put(0, 4);
    bits.Put(1, 1);  // one window for both
    window();
    bits.Put(0, 2);  // no mid/side
    PutNoiseChannel(bits);
    PutNoiseChannel(bits);
  }
  bits.Put(7, 3);  // the end
  libav::PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(bits.bytes().size())) < 0) return nullptr;
  std::memcpy(packet->data, bits.bytes().data(), bits.bytes().size());
  return packet;
}

// A run of packets for one decoder: `pre_roll` packets whose frames are
// dropped, `own` packets whose frames are the chunk's, and `check` packets
// of the next chunk, decoded to compare with its first frames.
struct Chunk {
  int index = 0;
  std::vector<std::shared_ptr<Packet>> packets;
  // The pre-roll's packets as read, where `packets` holds copies of them:
  // held until the chunk is spent, so that the reader, which reads into a
  // packet again once nothing else holds it, learns of their release
  // through the chunk's hand-over and not from a decoding thread.
  std::vector<std::shared_ptr<Packet>> originals;
  int pre_roll = 0, own = 0, check = 0;
  bool last = false;  // the decoder is drained after the chunk's own packets
};

// A chunk decoded: its frames, those of the packets past it, and the
// decoder, which may go on where the next chunk's own decoding went wrong.
struct DecodedChunk {
  Chunk chunk;
  Decoded own, past;  // frames tagged by packet from the chunk's first own packet; past: from the next chunk's
  std::unique_ptr<StreamDecoder> decoder;
  bool draws_noise = false;  // its frames depend on the decoder's random state, or it went unchecked
  bool in_order = false;     // decoded by the decoder that sees every chunk that draws noise
};

}  // namespace

struct SoundChunks::Pipeline {
  std::string path;
  SoundChunkOptions options;
  libav::InputContextPtr format;
  const AVStream* stream = nullptr;
  int index = -1;  // the stream's
  Overlap overlap;
  std::unique_ptr<StreamDecoder> probe;  // describes the output; decodes when on one thread
  int threads = 1;
  int max_in_flight = 1;
  int64_t stated_samples = 0;
  // Why the packets could not be read on before the file's end; set by the
  // reader before it says it has read all.
  std::optional<int> read_error;
  std::unique_ptr<StreamDecoder> sequential_decoder;  // the one worker's, where chunks are not decoded apart
  libav::PacketPtr primer;                            // moves an AAC decoder's random state on
  // The second of two primers' output from a decoder whose random state is the opening one.
  std::optional<uint64_t> opening_state;
  // Whether the chunk checked last drew noise: while they do, the chunks
  // between every kNoiseCheckEvery-th go to the in-order decoder unchecked,
  // which decodes them anyway.
  std::atomic<bool> drawing_noise{false};
  static constexpr int kNoiseCheckEvery = 8;
  // The consumer's decoder of the chunks that draw noise, and the chunk it would go on with.
  std::unique_ptr<StreamDecoder> in_order_decoder;
  int in_order_next = -1;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Chunk> waiting;                    // read, not yet decoded
  std::map<int, DecodedChunk> done;             // decoded, not yet handed out
  int in_flight = 0;                            // chunks read and not yet handed out
  bool read_all = false;
  bool stopping = false;
  std::exception_ptr failure;
  // Packets of chunks handed out, freed by the reader, which allocated them:
  // freed on the consumer's thread, each waited on the lock of the reader's
  // heap, and the consumer paced the whole pipeline.
  std::vector<std::vector<std::shared_ptr<Packet>>> spent;
  std::vector<std::thread> workers;
  std::thread reader;

  // The ordering thread's (see Order): the next chunk it makes exact, the
  // one before, and the own frames of those made exact, for the consumer.
  int next_chunk = 0;
  std::unique_ptr<DecodedChunk> previous;
  std::deque<Decoded> ordered;
  static constexpr size_t kMostOrdered = 3;
  bool ordered_all = false;
  std::thread orderer;

  // The consumer's side.
  // The run being handed out, frame by frame: its frames before
  // handing_frame and its damage before handing_damage are out.
  Decoded handing;
  size_t handing_frame = 0, handing_damage = 0;
  // Runs handed out and emptied, for the chunks decoded next: their
  // buffers are sized by the first chunks and reused from then on.
  std::vector<Decoded> spare;
  size_t most_spare = 8;
  size_t frame_values = 1024;  // the values of one packet's frames, as the stream states its frame size
  // Whether the channels were chosen to be mixed as the resampler mixes them
  // all: the decoders stop making the channels beside the mix.
  std::atomic<bool> mixed_as_ever{false};
  // Where the channels are chosen by their sound: the first minute's
  // frames, held until the choice is made from them.
  std::optional<ChannelChoice> choice;
  std::deque<SoundFrame> held;
  std::deque<std::vector<SoundDamage>> held_damage;
  bool held_to_end = false;                           // the track ended within the first minute
  std::vector<SoundDamage> end_damage;                // and its damage after the last frame
  std::vector<SoundDamage> trailing_damage;           // damage after the last frame so far
  bool finished = false;
  // On one thread: the packets are decoded here, one by one.
  bool inline_decoding = false;
  bool inline_ended = false;
  Packet inline_packet;  // read into again for each packet

  [[noreturn]] void Fail(const std::string& what, int error) const {
    throw std::runtime_error(path + ": " + what + (error < 0 ? " (" + libav::LibavErrorText(error) + ")" : ""));
  }

  void Open() {
    libav::QuietLibav();
    format = libav::OpenForPackets(path, true);
    AVFormatContext* opened = format.get();
    int tracks = 0;
    for (unsigned i = 0; i < opened->nb_streams; ++i)
      if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++tracks == std::max(options.audio_track, 1))
        index = static_cast<int>(i);
    if (tracks == 0) Fail("has no audio track", 0);
    if (index < 0)
      Fail("has no audio track " + std::to_string(options.audio_track) + " (it has " + std::to_string(tracks) + ")", 0);
    libav::DiscardAllStreamsBut(opened, index);
    stream = opened->streams[index];
    overlap = OverlapFor(stream->codecpar->codec_id);
    threads = options.threads > 0 ? options.threads : common::AllowedCores();
    // The check decodes every chunk twice: on fewer cores one decoder is quicker.
    if (overlap.one_decoder && stream->codecpar->codec_id == AV_CODEC_ID_AAC && threads >= 4) SetUpNoiseCheck();
    probe = NewDecoder();
    const int rate = probe->sample_rate();
    // MPEG program and transport streams state no length: libavformat
    // guesses one from the last timestamps it finds, or from the bit rate,
    // and the guess may fall short of the sound.
    if (opened->duration_estimation_method != AVFMT_DURATION_FROM_STREAM && !probe->direct())
      stated_samples = 0;
    else if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
      stated_samples = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    else if (opened->duration > 0)
      stated_samples = av_rescale(opened->duration, rate, AV_TIME_BASE);
    inline_decoding = threads <= 1 || probe->direct() || PcmCodec(stream->codecpar->codec_id);
    if (options.chunk_packets <= 0) {
      // About five seconds of sound per chunk.
      const int frame = stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : 1024;
      options.chunk_packets = std::max(64, 5 * probe->sample_rate() / frame);
    }
    options.chunk_packets = std::max(options.chunk_packets, 1);
    // Bounded memory: the chunks read ahead of the one handed out.
    max_in_flight = overlap.one_decoder ? 4 : threads + 2;
    // Each chunk in flight holds two runs (its own frames and those past
    // it), the consumer two more (the one handed out, the previous chunk's
    // past), a check or a decoding in order one or two besides, and each
    // chunk made exact in order one.
    most_spare = static_cast<size_t>(2 * max_in_flight + 4) + kMostOrdered;
    frame_values = static_cast<size_t>(stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : 1024) *
                   static_cast<size_t>(probe->channels());
  }

  // A decoder whose frames are handed out.
  std::unique_ptr<StreamDecoder> NewDecoder() {
    auto decoder = std::make_unique<StreamDecoder>(path, stream, options);
    decoder->SplitUntil(&mixed_as_ever);
    return decoder;
  }

  // An empty run for `packets` packets' frames, with buffers grown to hold
  // them: the spare one that holds them with the least room to spare, else
  // the largest, grown once. A run's buffers are allocated once and reused,
  // not grown by doubling (each step a fresh block, whose pages fault in).
  Decoded Buffers(int packets) {
    const size_t values = static_cast<size_t>(std::max(packets, 0)) * frame_values;
    Decoded buffers;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!spare.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < spare.size(); ++i) {
          const size_t room = spare[i].samples.capacity(), best_room = spare[best].samples.capacity();
          const bool fits = room >= values, best_fits = best_room >= values;
          if (fits != best_fits ? fits : fits ? room < best_room : room > best_room) best = i;
        }
        buffers = std::move(spare[best]);
        spare[best] = std::move(spare.back());
        spare.pop_back();
      }
    }
    buffers.samples.reserve(values);
    buffers.frames.reserve(static_cast<size_t>(std::max(packets, 0)) + 1);
    return buffers;
  }

  // Keeps a run done with for the next chunks (up to most_spare of them).
  void Recycle(Decoded&& run) {
    if (run.samples.capacity() == 0 && run.frames.capacity() == 0) return;
    run.Clear();
    std::lock_guard<std::mutex> lock(mutex);
    if (spare.size() < most_spare) spare.push_back(std::move(run));
  }

  // AAC-LC of one or two channels, whose decoder takes the primer: chunks
  // side by side, with the noise check.
  void SetUpNoiseCheck() {
    const AVCodecParameters* par = stream->codecpar;
    if (par->profile != FF_PROFILE_AAC_LOW || par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > 2 ||
        par->extradata_size <= 0)
      return;
    primer = NoisePrimer(par->ch_layout.nb_channels);
    if (!primer) return;
    StreamDecoder trial(path, stream, options);
    trial.HashFrames();
    Decoded decoded;
    Packet packet{libav::PacketPtr(av_packet_clone(primer.get())), 0, 0};
    if (!packet.packet) return;
    trial.Decode(&packet, 0, &decoded);
    if (decoded.frames.size() != 1 || !decoded.damage.empty()) return;
    overlap = Overlap{16, 16, false, true};
    // The primers tell the state only where they tell a moved one from the opening one.
    StreamDecoder opening(path, stream, options), moved(path, stream, options);
    opening.HashFrames(true);
    moved.HashFrames(true);
    const std::optional<uint64_t> fresh = StateAfter(opening);
    Packet one{libav::PacketPtr(av_packet_clone(primer.get())), 0, 0};
    if (!one.packet) return;
    Decoded dropped;
    moved.Decode(&one, 0, &dropped);
    const std::optional<uint64_t> on = StateAfter(moved);
    if (fresh && on && *fresh != *on) opening_state = fresh;
  }

  // The hash of the second of two primers decoded by `decoder`: a function
  // of its random state alone; none where they did not decode cleanly.
  std::optional<uint64_t> StateAfter(StreamDecoder& decoder) const {
    Decoded decoded;
    for (int i = 0; i < 2; ++i) {
      Packet packet{libav::PacketPtr(av_packet_clone(primer.get())), 0, 0};
      if (!packet.packet) throw std::runtime_error(path + ": out of memory");
      decoder.Decode(&packet, i, &decoded);
    }
    if (decoded.raw.size() != 2 || !decoded.damage.empty()) return std::nullopt;
    return decoded.raw.back();
  }

  // The next packet of the stream; false at its end.
  // The next packet of the stream, into `packet` (read into before or not); false at its end.
  bool ReadPacket(Packet* packet) {
    if (packet->packet)
      av_packet_unref(packet->packet.get());
    else
      packet->packet.reset(av_packet_alloc());
    if (!packet->packet) Fail("cannot be read", AVERROR(ENOMEM));
    AVPacket* p = packet->packet.get();
    for (;;) {
      const int error = libav::ReadFrame(format.get(), p);
      const libav::PacketRead read = libav::PacketReadOf(error);
      if (read == libav::PacketRead::kEnd) return false;
      // A read error ends the sound too, told with where it came.
      if (read == libav::PacketRead::kFailure) {
        read_error = error;
        return false;
      }
      if (p->stream_index == index) break;
      av_packet_unref(p);
    }
    packet->start = p->pts == AV_NOPTS_VALUE ? 0 : p->pts;
    packet->end = packet->start + p->duration;
    return true;
  }

  // Reads the packets into chunks, each once its next chunk's first packets are read.
  void ReadChunks() {
    try {
      std::deque<std::shared_ptr<Packet>> packets;  // the current chunk's own, then the next chunk's first
      std::vector<std::shared_ptr<Packet>> pre_roll;
      // Packets that only the chunks handed out held, read into again: a
      // chunk's worth or two, so that reading allocates no packet each time.
      std::vector<std::shared_ptr<Packet>> reusable;
      const size_t most_reusable = 2 * static_cast<size_t>(options.chunk_packets + overlap.check + 1);
      bool ended = false;
      for (int index = 0;; ++index) {
        // One packet more than the chunk and its check, to know whether another chunk follows.
        while (!ended && static_cast<int>(packets.size()) < options.chunk_packets + overlap.check + 1) {
          std::shared_ptr<Packet> packet;
          if (!reusable.empty()) {
            packet = std::move(reusable.back());
            reusable.pop_back();
          } else {
            packet = std::make_shared<Packet>();
          }
          if (ReadPacket(packet.get()))
            packets.push_back(std::move(packet));
          else
            ended = true;
        }
        if (packets.empty()) break;
        Chunk chunk;
        chunk.index = index;
        const int size = static_cast<int>(packets.size());
        chunk.own = std::min(options.chunk_packets, size);
        chunk.last = ended && chunk.own == size;
        chunk.check = chunk.last ? 0 : std::min(overlap.check, size - chunk.own);
        chunk.pre_roll = static_cast<int>(pre_roll.size());
        chunk.packets = pre_roll;
        chunk.packets.insert(chunk.packets.end(), packets.begin(), packets.begin() + chunk.own + chunk.check);
        const int keep = std::min(overlap.pre_roll, chunk.own);
        pre_roll.assign(packets.begin() + chunk.own - keep, packets.begin() + chunk.own);
        packets.erase(packets.begin(), packets.begin() + chunk.own);
        decltype(spent) freed;  // here, on leaving the loop's turn
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stopping || in_flight < max_in_flight; });
          if (stopping) return;
          ++in_flight;
          waiting.push_back(std::move(chunk));
          freed.swap(spent);
        }
        changed.notify_all();
        for (std::vector<std::shared_ptr<Packet>>& run : freed)
          for (std::shared_ptr<Packet>& packet : run)
            if (packet.use_count() == 1 && reusable.size() < most_reusable) {
              av_packet_unref(packet->packet.get());
              reusable.push_back(std::move(packet));
            }
        if (ended && packets.empty()) break;
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    read_all = true;
    changed.notify_all();
  }

  // Decodes a chunk's packets from `from` (counted from its first own
  // packet) with `decoder` into `result`.
  void DecodeInto(StreamDecoder& decoder, const Chunk& chunk, int from, DecodedChunk* result) {
    Decoded dropped = from < chunk.pre_roll ? Buffers(1) : Decoded{};  // the pre-roll's frames
    for (int i = from; i < chunk.pre_roll + chunk.own + chunk.check; ++i) {
      const int own_index = i - chunk.pre_roll;
      Decoded* into = own_index < 0 ? nullptr : own_index < chunk.own ? &result->own : &result->past;
      decoder.Decode(chunk.packets[static_cast<size_t>(i)].get(),
                     own_index < chunk.own ? own_index : own_index - chunk.own, into ? into : &dropped);
      if (!into) dropped.Clear();
    }
    if (chunk.last) decoder.Decode(nullptr, chunk.own, &result->own);
    Recycle(std::move(dropped));
  }

  void Work() {
    try {
      for (;;) {
        Chunk chunk;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stopping || !waiting.empty() || read_all; });
          if (stopping || (waiting.empty() && read_all)) return;
          chunk = std::move(waiting.front());
          waiting.pop_front();
        }
        DecodedChunk result;
        result.own = Buffers(chunk.own + (chunk.last ? 1 : 0));
        result.past = Buffers(chunk.check);
        if (overlap.one_decoder) {
          // One worker: the chunks follow one another through the same decoder.
          if (!sequential_decoder) sequential_decoder = NewDecoder();
          DecodeInto(*sequential_decoder, chunk, 0, &result);
          result.chunk = std::move(chunk);
          {
            std::lock_guard<std::mutex> lock(mutex);
            done.emplace(result.chunk.index, std::move(result));
          }
          changed.notify_all();
          continue;
        }
        // The pre-roll's packets carry no trimming of the track's start: only the first packet does.
        for (int i = 0; i < chunk.pre_roll; ++i) {
          auto copy = std::make_shared<Packet>(
              Packet{libav::PacketPtr(av_packet_clone(chunk.packets[static_cast<size_t>(i)]->packet.get())),
                     chunk.packets[static_cast<size_t>(i)]->start, chunk.packets[static_cast<size_t>(i)]->end});
          if (!copy->packet) throw std::runtime_error(path + ": out of memory");
          av_packet_free_side_data(copy->packet.get());
          chunk.originals.push_back(std::move(chunk.packets[static_cast<size_t>(i)]));
          chunk.packets[static_cast<size_t>(i)] = std::move(copy);
        }
        if (overlap.noise_check && drawing_noise && chunk.index % kNoiseCheckEvery != 0) {
          result.draws_noise = true;
        } else {
          result.decoder = NewDecoder();
          if (overlap.noise_check) result.decoder->HashFrames();
          DecodeInto(*result.decoder, chunk, 0, &result);
          if (overlap.noise_check) {
            result.draws_noise = DrawsNoise(chunk, result);
            drawing_noise = result.draws_noise;
            result.decoder.reset();  // a chunk that needs it is decoded again by the in-order decoder instead
          }
        }
        result.chunk = std::move(chunk);
        {
          std::lock_guard<std::mutex> lock(mutex);
          done.emplace(result.chunk.index, std::move(result));
        }
        changed.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      stopping = true;
      changed.notify_all();
    }
  }

  // Whether the chunk's frames depend on the decoder's random state:
  // whether its decoder's state moved on, where the primers tell, else
  // whether it decodes otherwise from a decoder whose state a primer moved on.
  bool DrawsNoise(const Chunk& chunk, const DecodedChunk& first) {
    if (opening_state && !chunk.last && first.own.damage.empty() && first.past.damage.empty()) {
      const std::optional<uint64_t> state = StateAfter(*first.decoder);
      if (state) return *state != *opening_state;
    }
    StreamDecoder moved(path, stream, options);
    moved.HashFrames(true);
    Decoded dropped;
    Packet packet{libav::PacketPtr(av_packet_clone(primer.get())), 0, 0};
    if (!packet.packet) throw std::runtime_error(path + ": out of memory");
    moved.Decode(&packet, 0, &dropped);
    DecodedChunk second;
    second.own = Buffers(0);  // hashes only
    second.past = Buffers(0);
    DecodeInto(moved, chunk, 0, &second);
    const bool differs = first.own.raw != second.own.raw || first.past.raw != second.past.raw ||
                         first.own.damage.size() != second.own.damage.size() ||
                         first.past.damage.size() != second.past.damage.size();
    Recycle(std::move(second.own));
    Recycle(std::move(second.past));
    return differs;
  }

  // Decodes the chunk's own packets with the decoder that sees every chunk
  // that draws noise, in order: after the pre-roll where it did not decode
  // the chunk before.
  void DecodeInOrder(DecodedChunk* current) {
    if (!in_order_decoder) in_order_decoder = NewDecoder();
    const Chunk& chunk = current->chunk;
    DecodedChunk redone;
    redone.own = Buffers(chunk.own + (chunk.last ? 1 : 0));
    const int from = in_order_next == chunk.index ? chunk.pre_roll : 0;
    Chunk own_only = chunk;
    own_only.check = 0;
    DecodeInto(*in_order_decoder, own_only, from, &redone);
    Recycle(std::move(current->own));
    Recycle(std::move(current->past));
    current->own = std::move(redone.own);
    current->past = Decoded{};
    current->in_order = true;
    in_order_next = chunk.index + 1;
  }

  void Start() {
    if (inline_decoding) return;
    reader = std::thread([this] { ReadChunks(); });
    const int decoders = overlap.one_decoder ? 1 : threads;
    for (int i = 0; i < decoders; ++i) workers.emplace_back([this] { Work(); });
    orderer = std::thread([this] { Order(); });
  }

  // Makes the decoded chunks exact in order (NextChunk: decoding again
  // those that draw noise, or whose start differs) on a thread of its own,
  // a few chunks ahead of the consumer, which meanwhile reads the ones
  // before: the decoding in order no longer adds to the consumer's time.
  void Order() {
    try {
      for (;;) {
        std::unique_ptr<DecodedChunk> chunk;
        if (!NextChunk(&chunk)) break;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stopping || ordered.size() < kMostOrdered; });
          if (stopping) return;
          ordered.push_back(std::move(chunk->own));
          spent.push_back(std::move(chunk->chunk.packets));  // the packets past it stay with the next chunk
          spent.push_back(std::move(chunk->chunk.originals));
        }
        changed.notify_all();
        chunk->own = Decoded{};
        if (previous) Recycle(std::move(previous->past));
        previous = std::move(chunk);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    ordered_all = true;
    changed.notify_all();
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (reader.joinable()) reader.join();
    for (std::thread& worker : workers) worker.join();
    workers.clear();
    if (orderer.joinable()) orderer.join();
  }

  // The next decoded chunk in order, made exact against the one before; false at the end.
  bool NextChunk(std::unique_ptr<DecodedChunk>* chunk) {
    DecodedChunk current;
    {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        if (failure) std::rethrow_exception(failure);
        auto found = done.find(next_chunk);
        if (found != done.end()) {
          current = std::move(found->second);
          done.erase(found);
          --in_flight;
          break;
        }
        if (stopping || (read_all && waiting.empty() && in_flight == 0)) return false;
        changed.wait(lock);
      }
    }
    changed.notify_all();
    ++next_chunk;
    if (overlap.noise_check) {
      const bool joined = !previous || previous->in_order || SameStart(current.own, previous->past, previous->chunk.check);
      if (current.draws_noise || !joined) DecodeInOrder(&current);
    } else if (previous && previous->chunk.check > 0 && !SameStart(current.own, previous->past, previous->chunk.check)) {
      // The chunk's own decoder had not caught up: go on with the previous
      // chunk's, which has decoded its first packets in order already.
      DecodedChunk redone;
      redone.chunk = std::move(current.chunk);
      redone.own = std::move(previous->past);
      redone.past = Buffers(redone.chunk.check);
      redone.decoder = std::move(previous->decoder);
      DecodeInto(*redone.decoder, redone.chunk, redone.chunk.pre_roll + previous->chunk.check, &redone);
      Recycle(std::move(current.own));
      Recycle(std::move(current.past));
      current = std::move(redone);
    }
    *chunk = std::make_unique<DecodedChunk>(std::move(current));
    return true;
  }

  // Refills the run handed out where it is all out; false at the end.
  bool Refill() {
    while (handing_frame == handing.frames.size()) {
      for (; handing_damage < handing.damage.size(); ++handing_damage)
        trailing_damage.push_back(handing.damage[handing_damage]);
      handing.Clear();
      handing_frame = handing_damage = 0;
      if (inline_decoding) {
        if (inline_ended) return false;
        if (ReadPacket(&inline_packet)) {
          probe->Decode(&inline_packet, 0, &handing);
        } else {
          probe->Decode(nullptr, 0, &handing);
          inline_ended = true;
        }
        common::ThrowIfInterrupted();
        continue;
      }
      Decoded next;
      {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
          if (failure) std::rethrow_exception(failure);
          if (!ordered.empty()) {
            next = std::move(ordered.front());
            ordered.pop_front();
            break;
          }
          if (ordered_all) return false;
          changed.wait_for(lock, std::chrono::milliseconds(100));
          if (common::InterruptRequested()) {
            lock.unlock();
            common::ThrowIfInterrupted();
          }
        }
      }
      changed.notify_all();
      Recycle(std::move(handing));
      handing = std::move(next);
    }
    return true;
  }

  // The next frame in order, copied into `frame`'s own buffers (which keep
  // their size from frame to frame), with the damage before it; false at
  // the end, with the damage after the last frame.
  bool NextFrame(SoundFrame* frame, std::vector<SoundDamage>* damage) {
    damage->clear();
    if (!Refill()) {
      damage->swap(trailing_damage);
      return false;
    }
    const FrameSpan& span = handing.frames[handing_frame++];
    damage->swap(trailing_damage);
    while (handing_damage < handing.damage.size() && handing.damage_packet[handing_damage] <= span.packet)
      damage->push_back(handing.damage[handing_damage++]);
    frame->pts = span.pts;
    frame->packet_pts = span.packet_pts;
    const auto samples = handing.samples.begin() + static_cast<std::ptrdiff_t>(span.samples_at);
    frame->samples.assign(samples, samples + static_cast<std::ptrdiff_t>(span.samples));
    const auto channels = handing.channels.begin() + static_cast<std::ptrdiff_t>(span.channels_at);
    frame->channels.assign(channels, channels + static_cast<std::ptrdiff_t>(span.channels));
    return true;
  }

  ~Pipeline() { Stop(); }
};

namespace {

std::mutex decodes_mutex;
std::map<std::string, int>& Decodes() {
  static std::map<std::string, int> decodes;
  return decodes;
}

}  // namespace

int64_t SoundPacketsDecodedOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(packets_mutex);
  const auto found = PacketsDecoded().find(path);
  return found == PacketsDecoded().end() ? 0 : found->second;
}

int SoundDecodesOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(decodes_mutex);
  const auto found = Decodes().find(path);
  return found == Decodes().end() ? 0 : found->second;
}

SoundChunks::SoundChunks(const std::string& path, const SoundChunkOptions& options)
    : pipeline_(std::make_unique<Pipeline>()) {
  {
    std::lock_guard<std::mutex> lock(decodes_mutex);
    ++Decodes()[path];
  }
  pipeline_->path = path;
  pipeline_->options = options;
  pipeline_->Open();
  pipeline_->Start();
}

SoundChunks::~SoundChunks() = default;

int SoundChunks::sample_rate() const { return pipeline_->probe->sample_rate(); }
int SoundChunks::channels() const { return pipeline_->probe->channels(); }
int64_t SoundChunks::tick_num() const { return pipeline_->stream->time_base.num; }
int64_t SoundChunks::tick_den() const { return pipeline_->stream->time_base.den; }
bool SoundChunks::direct() const { return pipeline_->probe->direct(); }

int64_t SoundChunks::stated_samples() const { return pipeline_->stated_samples; }

std::optional<int> SoundChunks::read_error() const { return pipeline_->read_error; }

bool SoundChunks::Next(SoundFrame* frame, std::vector<SoundDamage>* damage) {
  Pipeline& p = *pipeline_;
  if (!p.choice) Choose();
  if (!p.held.empty()) {
    *frame = std::move(p.held.front());
    *damage = std::move(p.held_damage.front());
    p.held.pop_front();
    p.held_damage.pop_front();
  } else if (p.held_to_end) {
    damage->swap(p.end_damage);
    return false;
  } else if (!NextAsDecoded(frame, damage)) {
    return false;
  }
  Take(*p.choice, p.probe->splits() ? static_cast<int>(p.probe->channel_names().size()) : 0, frame);
  return true;
}

bool SoundChunks::NextAsDecoded(SoundFrame* frame, std::vector<SoundDamage>* damage) {
  return pipeline_->NextFrame(frame, damage);
}

void SoundChunks::Choose() {
  Pipeline& p = *pipeline_;
  const std::vector<std::string>& names = p.probe->channel_names();
  if (!p.probe->splits()) {
    ChannelChoice choice = ChooseAsAsked(p.options.channels, names);
    // Mixed as ever where nothing was asked: a mono track, or the channels kept apart.
    choice.given = p.options.channels.kind != ChannelRequest::Kind::kBySound;
    p.choice = choice;
  } else {
    // Each channel's mean amplitude over the first minute.
    const size_t channels = names.size();
    std::vector<uint64_t> sums(channels, 0);
    int64_t samples = 0;
    const int64_t enough = static_cast<int64_t>(kChoosingSeconds) * p.probe->sample_rate();
    while (samples < enough) {
      SoundFrame frame;
      std::vector<SoundDamage> damage;
      if (!NextAsDecoded(&frame, &damage)) {
        p.held_to_end = true;
        p.end_damage = std::move(damage);
        break;
      }
      const size_t count = frame.channels.size() / channels;
      for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < channels; ++c)
          sums[c] += static_cast<uint64_t>(std::abs(static_cast<int32_t>(frame.channels[i * channels + c])));
      samples += static_cast<int64_t>(count);
      p.held.push_back(std::move(frame));
      p.held_damage.push_back(std::move(damage));
    }
    std::vector<double> amplitude(channels, 0);
    for (size_t c = 0; c < channels; ++c)
      amplitude[c] = samples > 0 ? static_cast<double>(sums[c]) / (32768.0 * static_cast<double>(samples)) : 0;
    p.choice = ChooseBySound(amplitude, names, p.probe->centre());
  }
  if (p.probe->splits() && p.choice->mixed) p.mixed_as_ever = true;
  if (p.options.on_channels && p.options.mix_to_mono && names.size() > 1) p.options.on_channels(*p.choice);
}

void SoundChunks::Take(const ChannelChoice& choice, int channels, SoundFrame* frame) {
  if (channels == 0) return;
  if (!choice.mixed) {
    // The mean of the channels used, rounded to the nearest.
    const size_t count = frame->channels.size() / static_cast<size_t>(channels);
    const int used = static_cast<int>(choice.used.size());
    frame->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const int16_t* sample = frame->channels.data() + i * static_cast<size_t>(channels);
      int32_t sum = 0;
      for (int c : choice.used) sum += sample[c];
      frame->samples[i] = static_cast<int16_t>(used == 1 ? sum : std::lround(static_cast<double>(sum) / used));
    }
  }
  frame->channels.clear();  // keeping its room for the next frame's
}

}  // namespace cli::sound
