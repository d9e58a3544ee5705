/*
 * Copies H.264 streams from container to container without decoding them, changing only how NAL
 * units are framed or which parameter sets travel among them. Both public functions follow one
 * path: OpenLike writes a header with the input's streams, ForEachPacket hands over the packets,
 * some are altered by Replace, and Write puts them out in the new file's time base. The trailer
 * has to be written before Output goes out of scope, since its destructor only closes the file.
 */
#include "tests/support/camera_rewrites.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "libav/libav_handles.h"
#include "tests/support/libav_decoding.h"

namespace testing_support {
namespace {

constexpr int kH264Sei = 6;

// Owns the muxer and its open file. The file is closed first because its handle is reached through
// the context that is freed next.
struct Output {
  AVFormatContext* format = nullptr;
  ~Output() {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

// `in`'s streams, their descriptions copied, into a new `path`; the video's
// extradata replaced by `extradata` where that is not empty.
void OpenLike(Output& out, const AVFormatContext* in, const std::string& path, const std::vector<uint8_t>& extradata) {
  CheckLibav(avformat_alloc_output_context2(&out.format, nullptr, nullptr, path.c_str()), path);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    if (!stream) throw std::runtime_error(path + ": cannot add a stream");
    CheckLibav(avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar), path);
    // The tag belongs to the input's container; 0 lets the muxer choose one that it accepts.
    stream->codecpar->codec_tag = 0;
    // A wish only: avformat_write_header may settle on another time base, so Write reads it from
    // the stream again.
    stream->time_base = in->streams[i]->time_base;
    if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || extradata.empty()) continue;
    av_freep(&stream->codecpar->extradata);
    // Taken from libav's allocator, as libav frees it with the parameters. The zeroed padding is
    // there for bit readers that run past the end.
    stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!stream->codecpar->extradata) throw std::runtime_error(path + ": cannot hold the extradata");
    std::copy(extradata.begin(), extradata.end(), stream->codecpar->extradata);
    stream->codecpar->extradata_size = static_cast<int>(extradata.size());
  }
  CheckLibav(avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE), path);
  CheckLibav(avformat_write_header(out.format, nullptr), path);
}

// Hands each packet of `in` to `take` with its stream, in the file's order.
void ForEachPacket(AVFormatContext* in, const std::function<void(AVPacket*, const AVStream*)>& take) {
  cli::libav::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(in, packet.get()) >= 0) {
    take(packet.get(), in->streams[packet->stream_index]);
    av_packet_unref(packet.get());
  }
}

// `from` is the stream that the packet was read from, while packet->stream_index names the output
// stream; the two may come from different files with different numbering.
void Write(Output& out, AVPacket* packet, const AVStream* from) {
  av_packet_rescale_ts(packet, from->time_base, out.format->streams[packet->stream_index]->time_base);
  packet->pos = -1;
  // Takes over the packet's reference and leaves it blank, so the unref in ForEachPacket then has
  // nothing to release.
  CheckLibav(av_interleaved_write_frame(out.format, packet), "a rewritten camera");
}

// Gives the packet new bytes but keeps its times, flags and stream. The caller's AVPacket stays
// the same object, so it can go straight on to Write.
void Replace(AVPacket* packet, const std::vector<uint8_t>& data) {
  cli::libav::PacketPtr made(av_packet_alloc());
  if (!made || av_new_packet(made.get(), static_cast<int>(data.size())) < 0)
    throw std::runtime_error("cannot hold a packet");
  std::copy(data.begin(), data.end(), made->data);
  av_packet_copy_props(made.get(), packet);
  made->stream_index = packet->stream_index;
  av_packet_unref(packet);
  av_packet_move_ref(packet, made.get());
}

// The length goes out high byte first: 300 in 2 bytes is 01 2c.
void AppendUnit(std::vector<uint8_t>& out, const uint8_t* unit, size_t length, int length_size) {
  for (int i = length_size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  out.insert(out.end(), unit, unit + length);
}

// A packet's NAL units with 4-byte lengths again with `length_size`-byte ones.
std::vector<uint8_t> Relengthed(const AVPacket& packet, int length_size) {
  std::vector<uint8_t> out;
  for (int at = 0; at + 4 <= packet.size;) {
    const size_t length = static_cast<size_t>(packet.data[at]) << 24 | static_cast<size_t>(packet.data[at + 1]) << 16 |
                          static_cast<size_t>(packet.data[at + 2]) << 8 | packet.data[at + 3];
    at += 4;
    // Checked before the unit's first byte is read below, so a length of 0 or one past the
    // packet's end never leads to a read outside it.
    if (length == 0 || length > static_cast<size_t>(packet.size - at)) throw std::runtime_error("a damaged packet");
    // 300 >> 8 is 1, so 300 does not fit in 1 byte but does in 2. Four bytes pass without a shift,
    // because the length was read from 4.
    const bool fits = length_size == 4 || length >> (8 * length_size) == 0;
    // The low 5 bits of a unit's first byte are its type. Pictures decode without SEI, so it may
    // be left out; losing a slice or a parameter set would damage them.
    if (!fits && (packet.data[at] & 0x1f) != kH264Sei)
      throw std::runtime_error("a NAL unit of " + std::to_string(length) + " bytes does not fit");
    if (fits) AppendUnit(out, packet.data + at, length, length_size);
    at += static_cast<int>(length);
  }
  return out;
}

// The SPS and PPS of an avcC, each after a 4-byte length.
std::vector<uint8_t> SetsOf(const AVCodecParameters& video) {
  const uint8_t* data = video.extradata;
  const int size = video.extradata_size;
  if (!data || size < 7 || data[0] != 1) throw std::runtime_error("no avcC");
  std::vector<uint8_t> sets;
  // Byte 5 holds the number of SPS in its low 5 bits; after those sets comes the number of PPS in
  // a whole byte. Each set has a 2-byte length before it.
  int at = 5;
  for (int kind = 0; kind < 2 && at < size; ++kind) {
    int count = kind == 0 ? data[at] & 0x1f : data[at];
    for (++at; count > 0 && at + 2 <= size; --count) {
      const int length = data[at] << 8 | data[at + 1];
      AppendUnit(sets, data + at + 2, static_cast<size_t>(length), 4);
      at += 2 + length;
    }
  }
  return sets;
}

int VideoIndex(AVFormatContext* format, const std::string& path) {
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  CheckLibav(index, path + ": no video");
  return index;
}

// The presentation time of the video's frame `n`, in its stream's time base.
int64_t FrameTime(const std::string& path, int n) {
  OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  std::vector<int64_t> times;
  ForEachPacket(opened.format.get(), [&](AVPacket* packet, const AVStream*) {
    if (packet->stream_index == opened.index) times.push_back(packet->pts);
  });
  // Packets arrive in decoding order, where B-frames follow pictures shown after them. Only once
  // sorted is entry `n` the n-th picture on screen.
  std::sort(times.begin(), times.end());
  if (n < 0 || n >= static_cast<int>(times.size()))
    throw std::runtime_error(path + ": has no frame " + std::to_string(n));
  return times[static_cast<size_t>(n)];
}

}  // namespace

void RewriteNalLengths(const std::string& path, int length_size) {
  // The extension is repeated at the end, as in cam.mp4.rewritten.mp4, because libav picks the
  // muxer by it.
  const std::string rewritten = path + ".rewritten" + path.substr(path.rfind('.'));
  {
    // The inner scope closes both files before the rename, so the new one is complete on disk when
    // it takes the old one's place.
    OpenedStream in = OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
    const AVCodecParameters& video = *in.format->streams[in.index]->codecpar;
    if (!video.extradata || video.extradata_size < 5 || (video.extradata[4] & 3) != 3)
      throw std::runtime_error(path + ": not H.264 with 4-byte lengths in an avcC");
    std::vector<uint8_t> extradata(video.extradata, video.extradata + video.extradata_size);
    // The low 2 bits hold the length size less one and the upper 6 are set: 2 bytes give 0xfd. It
    // has to agree with what Relengthed writes into the packets.
    extradata[4] = static_cast<uint8_t>(0xfc | (length_size - 1));
    Output out;
    OpenLike(out, in.format.get(), rewritten, extradata);
    ForEachPacket(in.format.get(), [&](AVPacket* packet, const AVStream* from) {
      if (packet->stream_index == in.index) Replace(packet, Relengthed(*packet, length_size));
      Write(out, packet, from);
    });
    CheckLibav(av_write_trailer(out.format), rewritten);
  }
  if (std::rename(rewritten.c_str(), path.c_str()) != 0) throw std::runtime_error(path + ": cannot be replaced");
}

void JoinRecordings(const std::string& first, const std::string& second, int cut, const std::string& out_path) {
  // Found in `second` but compared with the packets of both files, so their video streams must
  // share a time base as well as frame times.
  const int64_t cut_time = FrameTime(second, cut);
  OpenedStream a = OpenBestStream(first, AVMEDIA_TYPE_VIDEO);
  OpenedStream b = OpenBestStream(second, AVMEDIA_TYPE_VIDEO);
  const int b_video = VideoIndex(b.format.get(), second);
  const std::vector<uint8_t> b_sets = SetsOf(*b.format->streams[b_video]->codecpar);
  Output out;
  OpenLike(out, a.format.get(), out_path, {});
  ForEachPacket(a.format.get(), [&](AVPacket* packet, const AVStream* from) {
    // The cut is for video alone; other streams of `first` run on to their end.
    if (packet->stream_index != a.index || packet->pts < cut_time) Write(out, packet, from);
  });
  bool first_of_second = true;
  ForEachPacket(b.format.get(), [&](AVPacket* packet, const AVStream* from) {
    if (packet->stream_index != b_video || packet->pts < cut_time) return;
    if (first_of_second) {
      // The header describes `first` only, so without these sets the decoder would read the slices
      // of `second` by the wrong ones. SetsOf writes 4-byte lengths, and the avcC of `first` must
      // state the same.
      std::vector<uint8_t> data = b_sets;
      data.insert(data.end(), packet->data, packet->data + packet->size);
      Replace(packet, data);
      first_of_second = false;
    }
    // Set after the filter above, which needs the index in `second`; from here on it names the
    // output's video stream.
    packet->stream_index = a.index;
    Write(out, packet, from);
  });
  CheckLibav(av_write_trailer(out.format), out_path);
}

}  // namespace testing_support
