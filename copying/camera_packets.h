// A camera's H.264 or HEVC video as packets: what a smart render copies. Read once
// through with libav, without decoding: each packet's timestamps, its
// picture's number in presentation order (FFMS2's frame numbering for
// Matroska and MP4), whether decoding may start at it, and the stream's own
// parameter sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "copying/copy_plan.h"
#include "copying/parameter_sets.h"
#include "libav/libav_handles.h"
#include "pictures/keyframe_seeker.h"

struct AVCodecParameters;
struct AVPacket;

namespace cli::copying {

struct CameraPacket {
  int64_t pts = 0;
  int64_t dts = 0;  // the pts where the container stores none (Matroska)
};

class CameraPackets {
 public:
  // Reads `path`'s first video stream. Throws std::runtime_error naming the
  // file where it cannot be read.
  explicit CameraPackets(const std::string& path);
  ~CameraPackets();

  // What stands in the way of copying the packets, "" for nothing: another
  // codec, parameter sets not stored as MP4 and Matroska keep them (avcC, hvcC),
  // pictures without timestamps or hidden by an edit list.
  const std::string& obstacle() const { return obstacle_; }

  const AVCodecParameters* parameters() const { return parameters_.get(); }
  int stream() const { return stream_; }
  bool hevc() const { return hevc_; }
  int64_t time_base_num() const { return time_base_num_; }
  int64_t time_base_den() const { return time_base_den_; }
  // Bytes of each NAL unit's length before it in the packets (avcC's, hvcC's).
  int length_size() const { return length_size_; }
  // The parameter sets (SPS and PPS; VPS too for HEVC) in force at packet
  // `number` (decoding order): the description's, each replaced by the last
  // one of its kind and id that the packets gave up to this one and in it;
  // each with its length before it as the packets have them. Put before a
  // copied stretch's keyframes, so that a decoder that met other parameter
  // sets has these again.
  const std::vector<uint8_t>& parameter_sets(int number) const {
    return set_prefixes_[static_cast<size_t>(prefix_of_packet_[static_cast<size_t>(number)])];
  }
  // Every parameter set the stream gives, in its description or its
  // packets, each once, in the order first given.
  const std::vector<ParameterSet>& every_set() const { return every_set_; }
  // Whether any of its parameter sets allows pictures coded without loss.
  bool lossless() const;

  // In decoding order.
  const std::vector<CameraPacket>& packets() const { return packets_; }
  const std::vector<CodedPicture>& pictures() const { return pictures_; }
  // In presentation order, as KeyframeSeeker takes them.
  std::vector<pictures::IndexedFrame> frames() const;

  // Reads packets [first, end) of packets() (decoding order) again and hands
  // each to `take` with its number. Throws std::runtime_error where the file
  // cannot be read or does not give them.
  void Copy(int first, int end, const std::function<void(AVPacket* packet, int number)>& take);

 private:
  void ReadParameterSets();
  // Takes the parameter sets of a packet into those in force.
  void TakeParameterSets(const uint8_t* data, int size);
  // Whether the set changed those in force.
  bool Take(const ParameterSet& set);
  // The number of the packet with this timestamp; -1 for none.
  int PacketOfTimestamp(int64_t pts) const;

  std::string path_;
  std::string obstacle_;
  int stream_ = -1;
  bool hevc_ = false;
  int64_t time_base_num_ = 1, time_base_den_ = 1;
  std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> parameters_;
  int length_size_ = 4;
  SetsInForce in_force_;
  std::vector<ParameterSet> every_set_;
  std::vector<std::vector<uint8_t>> set_prefixes_;  // each change of the sets in force
  std::vector<int> prefix_of_packet_;               // in decoding order, into set_prefixes_
  std::vector<CameraPacket> packets_;
  std::vector<CodedPicture> pictures_;
  std::vector<bool> keyframes_;                        // in decoding order, the container's flags
  std::vector<std::pair<int64_t, int>> by_timestamp_;  // (pts, packet number), sorted
  libav::InputContextPtr format_;                      // kept open for Copy
  libav::PacketPtr packet_;
};

// Whether decoding may start at a length-prefixed packet: an H.264 IDR
// picture, or an HEVC IRAP picture (IDR, CRA, BLA).
bool StartsCleanly(const uint8_t* data, int size, int length_size, bool hevc);

}  // namespace cli::copying
