// A render's source for one camera: decodes only the frames asked for, by
// KeyframeSeeker, and hands its pictures through without a copy, as frames
// that borrow the decoder's. Given the frames a render will ask for, it
// decodes them ahead on a thread of its own: a camera about to be shown has
// its first frames ready while the other camera plays. A frame asked for off
// that plan is decoded as asked, counted, and the plan goes on after it.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frameserver/frames.h"
#include "pictures/keyframe_seeker.h"

struct AVFrame;

namespace cli::pictures {

class ShownFramesSource {
 public:
  // The source of a file's video stream, or nullptr where its pictures
  // cannot be told by their timestamps: a codec not listed as exact with
  // threads, a container other than Matroska/WebM and MP4/MOV (AVI, MPEG
  // program and transport streams, raw streams: FFMS2 numbers their
  // frames by other means), or timestamps that are missing or repeat.
  // `frames` are the index's, in FFMS2's numbering; `vi` is the clip's
  // description as it is at each call (YV12 or I420 is handed through,
  // in the clip's size); `native_format` is the format to hand pictures
  // through in: libav's, or the clip's own. Throws std::runtime_error.
  static std::unique_ptr<ShownFramesSource> Open(const std::string& path, int stream, const std::string& codec,
                                                 std::vector<IndexedFrame> frames, const VideoInfo& vi,
                                                 frameserver::HandedFormat native_format);
  ShownFramesSource(const std::string& path, int stream, std::vector<IndexedFrame> frames, const VideoInfo& vi,
                    frameserver::HandedFormat native_format, int threads);
  ~ShownFramesSource();

  // The frames that will be asked for, in order (repeats allowed): decoded
  // ahead from now on. A frame asked for instead of the plan's next is
  // decoded on request; the plan then goes on after that frame's next place
  // in it, or, where it has none further on, where it stood.
  void Plan(std::vector<int> frames);

  // Since Plan: the frames handed out from the plan, and those asked for off it.
  int frames_from_plan() const { return from_plan_; }
  int frames_off_plan() const { return off_plan_; }
  // Since Plan: the pictures decoded, for those handed out and for the
  // references they needed (those nothing refers to, passed over, not among them).
  int pictures_decoded() const { return seeker_.pictures_decoded() - decoded_before_plan_; }

  // Frame n; nullptr where this source cannot give it exactly (a picture
  // that the index does not identify, or in another format or size), and
  // from then on: the caller decodes another way. Throws std::runtime_error
  // when the file cannot be read or decoded.
  PVideoFrame Frame(int n);

 private:
  struct Decoded {
    int number = -1;   // -1: the plan's end
    size_t place = 0;  // in plan_
    std::shared_ptr<const AVFrame> picture;  // null: not exact, see failure
    std::exception_ptr failure;
  };
  // Decodes the plan ahead from place `from`, a few frames at most.
  void RunPlan(size_t from);
  // Starts decoding the plan ahead from place `from`; nothing past its end.
  void StartPlanAt(size_t from);
  // Stops the plan's thread and drops what it decoded ahead; the plan is kept.
  void StopPlan();
  // The picture's frame, or nullptr if it does not fit the clip.
  PVideoFrame Wrap(int n, std::shared_ptr<const AVFrame> picture) const;
  Decoded DecodeNow(int n, bool seek_follows = false);

  const VideoInfo& vi_;  // the clip's, which may be scaled later
  frameserver::HandedFormat native_format_;  // the clip's own for yuv420p, which is YV12's
  KeyframeSeeker seeker_;  // the plan's thread's alone while it runs
  bool given_up_ = false;

  std::vector<int> plan_;
  bool plan_given_ = false;
  int from_plan_ = 0;
  int off_plan_ = 0;
  int decoded_before_plan_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Decoded> ahead_;
  bool stopping_ = false;
  std::thread planned_;
};

}  // namespace cli::pictures
