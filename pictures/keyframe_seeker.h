// Decodes a file's video with libav in FFMS2's frame numbering, each picture
// told by its timestamp against the index's: a frame asked for is reached by
// decoding on from where the decoder is, or, where that would pass more
// frames than starting again from the keyframe at or before it, by seeking
// to that keyframe. Pictures from before the keyframe a decoding started at
// (open GOPs' leading pictures) are never handed out, so every picture is
// the one that decoding the file from its start gives. On the way to a
// frame, the pictures before it that nothing refers to are not decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "libav/libav_handles.h"

namespace cli::pictures {

// A frame as the index has it, in presentation order.
struct IndexedFrame {
  int64_t pts = 0;  // in the stream's time base
  bool keyframe = false;
};

// A picture that does not match the index: a timestamp it lacks, or frames
// missing or out of order. The caller decodes another way.
class UnidentifiedPicture : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyframeSeeker {
 public:
  // `frames` are the stream's frames in presentation order, their
  // timestamps strictly increasing. Throws std::runtime_error naming the
  // file when it cannot be opened or its decoder cannot be.
  KeyframeSeeker(const std::string& path, int stream, std::vector<IndexedFrame> frames, int threads);
  ~KeyframeSeeker();

  // The picture of frame n, counted. `seek_follows`: the frame asked for
  // next is reached by a seek, or none is: once every packet of the frames
  // up to n has gone in, the decoder is drained, rather than fed the packets
  // after them that threaded decoding waits for before it gives a picture
  // out. Throws UnidentifiedPicture, or std::runtime_error when the file
  // cannot be read or decoded there.
  std::shared_ptr<const AVFrame> Frame(int n, bool seek_follows = false);

  // Whether Frame(n) right after Frame(after) decodes on without a seek: n
  // is `after` again, or comes after it with no keyframe between.
  bool DecodesOnTo(int after, int n) const;

  // How many pictures the decoder has given out so far: those decoded, the
  // ones passed over not among them. Read from any thread.
  int pictures_decoded() const { return pictures_decoded_.load(std::memory_order_relaxed); }

 private:
  // The frame number of a picture's timestamp; -1 if the index has none.
  int FrameOfTimestamp(int64_t pts) const;
  // The keyframe at or before frame n, from `before` down: 0 if none.
  int KeyframeAtOrBefore(int n) const;
  // Whether frame n is reached without a seek where the decoder is to give `next` next.
  bool ReachedFrom(int next, int n) const;
  // Seeks to keyframe `keyframe`; decoding goes on from there.
  void SeekTo(int keyframe);
  // The next picture out of the decoder; nullptr after the last.
  AVFrame* DecodeNext();
  // Notes that the packet of a picture with this timestamp went to the decoder.
  void MarkSent(int64_t pts);
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string path_;
  int stream_ = -1;
  std::vector<IndexedFrame> frames_;
  libav::InputContextPtr format_;
  libav::CodecContextPtr decoder_;
  libav::PacketPtr packet_;
  libav::FramePtr picture_;
  bool draining_ = false;     // the file is read to its end
  double read_until_ = 0;     // the time of the stream's last packet read, in seconds
  int started_at_ = 0;        // the keyframe this decoding started from
  int next_ = 0;              // the frame the decoder is expected to give next
  bool fresh_seek_ = false;   // no picture handed on since the last seek
  // Packets shown before this time (the frame asked for) are not wanted:
  // those that no other picture refers to are not decoded.
  int64_t wanted_from_pts_ = INT64_MIN;
  bool passed_over_ = false;  // since the last seek, packets went to the decoder with leave to drop them
  // For each frame, the seek after which its packet went to the decoder,
  // and the first frame from the keyframe on whose packet has not since the
  // last: with a seek to follow, the decoder is drained once it passes the
  // frame asked for.
  std::vector<int> sent_after_seek_;
  int seeks_ = 0;
  int first_unsent_ = 0;
  int drain_through_ = -1;     // the frame asked for, where a seek follows it
  bool drained_early_ = false;  // drained before the file's end: the next frame is sought
  int last_number_ = -1;      // the frame handed out last, kept for a repeat
  std::shared_ptr<const AVFrame> last_;
  std::atomic<int> pictures_decoded_{0};
};

}  // namespace cli::pictures
