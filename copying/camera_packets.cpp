/*
 * Reads a camera's video once from end to end, noting each packet's times, frame number and
 * parameter sets in force, so that chosen stretches can be read again and handed on undecoded. The
 * constructor works in steps: the probe rules out codecs and containers, the stream's description
 * gives the first parameter sets, the packets follow, and sorting them by pts numbers the frames.
 * An obstacle ends this early and leaves the later tables unfilled. Copy then seeks in the same
 * open file and knows packets again by their pts, so it needs those tables complete.
 */
#include "copying/camera_packets.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "copying/nal_units.h"
#include "copying/stream_description.h"
#include "libav/input_opens.h"
#include "libav/libav_error.h"
#include "libav/read_failure.h"
#include "probe/camera_rules.h"
#include "probe/media_probe.h"

namespace cli::copying {
namespace {

void FreeParameters(AVCodecParameters* parameters) { avcodec_parameters_free(&parameters); }

// The first video stream that is not cover art; -1 for none.
int FirstVideoStream(const probe::MediaProbe& probe) {
  for (size_t i = 0; i < probe.streams.size(); ++i)
    if (probe.streams[i].type == AVMEDIA_TYPE_VIDEO && !probe.streams[i].attached_picture) return static_cast<int>(i);
  return -1;
}

// What keeps a video of this codec (AVCodecID) in this container from being
// copied; "" for nothing.
std::string CopyObstacle(const std::string& container, int codec_id) {
  // The codec is tested before the container, so a file that fails both is reported for its codec.
  if (!probe::CopiesCodec(codec_id)) {
    const AVCodecDescriptor* codec = avcodec_descriptor_get(static_cast<AVCodecID>(codec_id));
    std::string name = codec ? codec->name : "of an unknown codec";
    if (codec) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return "its video is " + name + "; only H.264 and HEVC are copied";
  }
  // Matroska and MP4 store each picture's presentation time, which FFMS2
  // numbers the frames by; other containers are numbered by other means.
  if (!probe::CopiesPackets(container))
    return "its container (" + container.substr(0, container.find(',')) +
           ") is not one whose packets are copied (Matroska, MP4, MOV)";
  return "";
}

}  // namespace

// For H.264, other units are passed over until an IDR slice is found; a packet without one is not
// clean. For HEVC, the first unit with a type below kHevcVps settles it. A packet without units
// gives false.
bool StartsCleanly(const uint8_t* data, int size, int length_size, bool hevc) {
  bool clean = false;
  ForEachLengthPrefixed(data, size, length_size, [&](const uint8_t* unit, int) {
    if (!hevc) {
      clean = NalType(unit, false) == kH264IdrSlice;
      return clean;
    }
    const int type = NalType(unit, true);
    if (type >= kHevcVps) return false;                                 // parameter sets, SEI and the like
    clean = type >= kHevcBrokenLink && type <= kHevcCleanRandomAccess;  // BLA, IDR and CRA pictures
    return true;  // the first picture's slice decides
  });
  return clean;
}

CameraPackets::CameraPackets(const std::string& path)
    : path_(path), parameters_(avcodec_parameters_alloc(), FreeParameters) {
  if (!parameters_) throw std::runtime_error(path + ": cannot hold its video's description");
  const std::shared_ptr<const probe::MediaProbe> probe = probe::ProbeMedia(path);
  // A file whose streams cannot be read fails as it is opened, with libav's reason.
  if (!probe->streams_read) format_ = libav::OpenForPackets(path, true);
  stream_ = FirstVideoStream(*probe);
  if (stream_ < 0) throw std::runtime_error(path + ": has no video");
  // What rules the copy out is known from the probe: such a file is not read.
  obstacle_ = CopyObstacle(probe->container, probe->streams[static_cast<size_t>(stream_)].codec_id);
  if (!obstacle_.empty()) return;
  format_ = libav::OpenForPackets(path, true);
  AVFormatContext* format = format_.get();
  if (stream_ >= static_cast<int>(format->nb_streams)) throw std::runtime_error(path + ": has no video");
  libav::DiscardAllStreamsBut(format, stream_);
  const AVStream* video = format->streams[stream_];
  avcodec_parameters_copy(parameters_.get(), video->codecpar);
  time_base_num_ = video->time_base.num;
  time_base_den_ = video->time_base.den;
  // Set before ReadParameterSets, which reads avcC or hvcC by it and in turn sets length_size_,
  // needed to split the packets below.
  hevc_ = video->codecpar->codec_id == AV_CODEC_ID_HEVC;
  ReadParameterSets();
  if (!obstacle_.empty()) return;
  packet_.reset(av_packet_alloc());
  AVPacket* packet = packet_.get();
  if (!packet) throw std::runtime_error(path + ": cannot hold a packet");
  std::vector<bool> idr;  // clean starts
  for (;;) {
    const int error = libav::ReadFrame(format, packet);
    // Not every negative result is a failure: the end of the file is negative too and just ends
    // the loop.
    if (libav::PacketReadOf(error) == libav::PacketRead::kFailure)
      throw std::runtime_error(path + ": cannot be read (" + libav::LibavErrorText(error) + ")");
    if (error < 0) break;
    if (packet->stream_index == stream_) {
      if (packet->pts == AV_NOPTS_VALUE) obstacle_ = "its pictures lack timestamps";
      if (packet->flags & AV_PKT_FLAG_DISCARD) obstacle_ = "its edit list hides pictures";
      packets_.push_back(CameraPacket{packet->pts, packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts});
      TakeParameterSets(packet->data, packet->size);
      // Noted after the packet's own sets are taken, so a packet that brings new ones points at
      // the prefix with them. ReadParameterSets has stored one prefix already, so the index is at
      // least 0.
      prefix_of_packet_.push_back(static_cast<int>(set_prefixes_.size()) - 1);
      keyframes_.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
      // The container's flag alone is not enough: an H.264 packet flagged as key but without an
      // IDR slice stays a keyframe, not a clean start.
      idr.push_back((packet->flags & AV_PKT_FLAG_KEY) &&
                    StartsCleanly(packet->data, packet->size, length_size_, hevc_));
    }
    av_packet_unref(packet);
  }
  if (!obstacle_.empty()) return;
  // Presentation order: the packets by their timestamps, which must differ.
  std::vector<int> order(packets_.size());
  // Packets with pts 0, 120, 40, 80 sort to the order 0, 2, 3, 1, so packet 1 becomes frame 3.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return packets_[static_cast<size_t>(a)].pts < packets_[static_cast<size_t>(b)].pts;
  });
  pictures_.resize(packets_.size());
  for (size_t rank = 0; rank < order.size(); ++rank) {
    // Equal timestamps are neighbours after sorting. They rule the copy out because
    // PacketOfTimestamp could not tell such packets apart.
    if (rank > 0 &&
        packets_[static_cast<size_t>(order[rank])].pts == packets_[static_cast<size_t>(order[rank - 1])].pts) {
      obstacle_ = "two of its pictures have the same timestamp";
      return;
    }
    pictures_[static_cast<size_t>(order[rank])].frame = static_cast<int>(rank);
  }
  for (size_t p = 0; p < packets_.size(); ++p) {
    pictures_[p].keyframe = keyframes_[p];
    pictures_[p].starts_clean = idr[p];
    // HEVC's trailing pictures never refer to the leading ones (RASL, RADL).
    pictures_[p].leading_droppable = idr[p] && hevc_;
    by_timestamp_.emplace_back(packets_[p].pts, static_cast<int>(p));
  }
  std::sort(by_timestamp_.begin(), by_timestamp_.end());
}

int CameraPackets::PacketOfTimestamp(int64_t pts) const {
  // Packet numbers start at 0, so -1 sorts before the entry with the same pts and lower_bound
  // lands on it.
  const auto at = std::lower_bound(by_timestamp_.begin(), by_timestamp_.end(), std::make_pair(pts, -1));
  return at != by_timestamp_.end() && at->first == pts ? at->second : -1;
}

// Packets before `first` are read and skipped: if the seek for packet 240 lands on 200, then 200
// to 239 are passed over. If it lands on 250, a second attempt reads from the file's start. The
// packet is unreferenced after each call, so `take` must hold its own reference to data it needs
// later. `first` must be a valid packet number even for an empty range.
void CameraPackets::Copy(int first, int end, const std::function<void(AVPacket* packet, int number)>& take) {
  AVFormatContext* format = format_.get();
  AVPacket* packet = packet_.get();
  // The container's keyframe at or before the first packet; from the start
  // where the seek lands past it.
  const int64_t from = packets_[static_cast<size_t>(first)].dts;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int error = attempt == 0 ? av_seek_frame(format, stream_, from, AVSEEK_FLAG_BACKWARD)
                             : avformat_seek_file(format, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    if (error < 0) continue;
    int next = first;
    bool overshot = false;
    while (next < end) {
      error = libav::ReadFrame(format, packet);
      if (error < 0) break;
      if (packet->stream_index == stream_) {
        const int number = PacketOfTimestamp(packet->pts);
        if (number == next) {
          take(packet, number);
          ++next;
        } else if (number > next && next == first) {
          overshot = true;  // the seek landed past the first packet
        } else if (number > next) {
          // Packets have already been handed on, so starting over would give them twice. The
          // packet is released first because packet_ outlives the exception.
          av_packet_unref(packet);
          throw std::runtime_error(path_ + ": its packets are not read again in the order first read");
        }
      }
      av_packet_unref(packet);
      if (overshot) break;
    }
    if (next == end) return;
    // Another start helps only after an overshoot; a read error or the file ending before `end` is
    // final.
    if (!overshot) break;
  }
  throw std::runtime_error(path_ + ": cannot read its packets again from packet " + std::to_string(first));
}

CameraPackets::~CameraPackets() = default;

void CameraPackets::ReadParameterSets() {
  const char* missing = hevc_ ? "its HEVC parameter sets are not stored apart from the pictures (hvcC)"
                              : "its H.264 parameter sets are not stored apart from the pictures (avcC)";
  const std::optional<StreamDescription> description =
      ReadStreamDescription(parameters_->extradata, parameters_->extradata_size, hevc_);
  if (!description) {
    obstacle_ = missing;
    return;
  }
  length_size_ = description->length_size;
  for (const DescribedArray& array : description->arrays)
    for (const DescribedUnit& unit : array.units) {
      ParameterSet set;
      if (ReadParameterSet(unit.data, unit.size, hevc_, set)) Take(set);
    }
  if (in_force_.sets().empty()) obstacle_ = missing;
  // This first prefix holds from packet 0 until a packet changes a set.
  set_prefixes_.push_back(in_force_.Prefixed(length_size_));
}

// A set that comes back after being replaced is a change again but is listed once: A, B, A under
// one kind and id makes three changes and two entries in every_set_.
bool CameraPackets::Take(const ParameterSet& set) {
  if (!in_force_.Take(set)) return false;
  const bool seen = std::any_of(every_set_.begin(), every_set_.end(), [&](const ParameterSet& other) {
    return other.kind == set.kind && other.id == set.id && other.unit == set.unit;
  });
  if (!seen) every_set_.push_back(set);
  return true;
}

// A packet that changes several sets adds one prefix, built after the last of them. One that
// merely repeats the sets in force adds none, so packets share prefixes.
void CameraPackets::TakeParameterSets(const uint8_t* data, int size) {
  bool changed = false;
  ForEachLengthPrefixed(data, size, length_size_, [&](const uint8_t* unit, int length) {
    ParameterSet set;
    if (ReadParameterSet(unit, length, hevc_, set) && Take(set)) changed = true;
  });
  if (changed) set_prefixes_.push_back(in_force_.Prefixed(length_size_));
}

// Replaced sets count too, since earlier pictures were coded under them.
bool CameraPackets::lossless() const {
  return std::any_of(every_set_.begin(), every_set_.end(),
                     [&](const ParameterSet& set) { return AllowsLossless(set, hevc_); });
}

std::vector<pictures::IndexedFrame> CameraPackets::frames() const {
  // The frame numbers run from 0 to the packet count less one without repeats, so each slot is
  // filled once. This needs an empty obstacle(), as pictures_ is filled last.
  std::vector<pictures::IndexedFrame> frames(packets_.size());
  for (size_t p = 0; p < packets_.size(); ++p)
    frames[static_cast<size_t>(pictures_[p].frame)] =
        pictures::IndexedFrame{packets_[p].pts, static_cast<bool>(keyframes_[p])};
  return frames;
}

}  // namespace cli::copying
