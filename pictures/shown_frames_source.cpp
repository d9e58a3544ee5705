/*
 * A worker thread decodes the plan in order into the short queue ahead_, and Frame takes its
 * pictures from the front. mutex_ guards the queue and changed_ signals both ways, for a picture
 * added and for room made. The seeker has no lock, so the calling thread decodes with it only
 * after StopPlan has joined the worker. A request that is not at the front stops the worker, is
 * decoded on the calling thread, and restarts the worker at a suitable place in the plan. Once a
 * picture cannot be identified or does not fit the clip, given_up_ makes Frame return null from
 * then on.
 */
#include "pictures/shown_frames_source.h"

#include "pictures/native_frame.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <stdexcept>

#include "common/decoding_threads.h"
#include "probe/camera_rules.h"
#include "probe/media_probe.h"

namespace cli::pictures {
namespace {

// Enough to cover a cut: the camera shown next has these ready.
constexpr size_t kAhead = 8;

// Strictly rising timestamps are required: 0, 40, 80 passes, while 0, 40, 40 does not. An empty
// index is refused too.
bool TimestampsTellFramesApart(const std::vector<IndexedFrame>& frames) {
  if (frames.empty()) return false;
  for (size_t n = 0; n < frames.size(); ++n) {
    if (frames[n].pts == AV_NOPTS_VALUE) return false;
    if (n > 0 && frames[n].pts <= frames[n - 1].pts) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ShownFramesSource> ShownFramesSource::Open(const std::string& path, int stream,
                                                           const std::string& codec, std::vector<IndexedFrame> frames,
                                                           const VideoInfo& vi,
                                                           frameserver::HandedFormat native_format) {
  // The codec and timestamps are checked first, so the file is probed only when both pass.
  if (!probe::ThreadsDecodeExactly(codec) || !TimestampsTellFramesApart(frames) ||
      !probe::StoresPresentationTimes(probe::ProbeMedia(path)->container))
    return nullptr;
  std::unique_ptr<ShownFramesSource> source;
  try {
    source =
        std::make_unique<ShownFramesSource>(path, stream, std::move(frames), vi, native_format, common::AllowedCores());
  } catch (const std::runtime_error&) {
    return nullptr;  // FFMS2 decodes, and says what is wrong where it fails too
  }
  return source;
}

// `vi` is kept by reference: it must outlive this object, and Wrap sees later changes to it.
ShownFramesSource::ShownFramesSource(const std::string& path, int stream, std::vector<IndexedFrame> frames,
                                     const VideoInfo& vi, frameserver::HandedFormat native_format, int threads)
    : vi_(vi),
      native_format_(native_format == frameserver::HandedFormat(AV_PIX_FMT_YUV420P) ? frameserver::HandedFormat()
                                                                                    : native_format),
      seeker_(path, stream, std::move(frames), threads) {}

// The worker uses the members, and destroying a std::thread that is still joinable would end the
// process.
ShownFramesSource::~ShownFramesSource() { StopPlan(); }

void ShownFramesSource::Plan(std::vector<int> frames) {
  // The worker reads plan_ and the seeker without the lock, so it must be gone before either is
  // touched here.
  StopPlan();
  if (given_up_) return;
  plan_ = std::move(frames);
  plan_given_ = true;
  from_plan_ = off_plan_ = 0;
  decoded_before_plan_ = seeker_.pictures_decoded();
  StartPlanAt(0);
}

// Call only with no worker joinable, since assigning over a joinable thread ends the process. That
// is also why stopping_ is reset without the lock.
void ShownFramesSource::StartPlanAt(size_t from) {
  if (from >= plan_.size()) return;
  stopping_ = false;
  planned_ = std::thread([this, from] { RunPlan(from); });
}

// A worker that has run to its end is still joinable and is joined here as well. One in the middle
// of a picture finishes it before it sees the flag.
void ShownFramesSource::StopPlan() {
  if (!planned_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that the worker cannot miss the wake-up between testing the flag and
    // going to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  planned_.join();
  ahead_.clear();
}

// Errors are stored rather than thrown, because an exception leaving the worker would end the
// process; Frame rethrows them on the calling thread. A null picture without a failure means it
// was not identified.
ShownFramesSource::Decoded ShownFramesSource::DecodeNow(int n, bool seek_follows) {
  Decoded decoded;
  decoded.number = n;
  try {
    decoded.picture = seeker_.Frame(n, seek_follows);
  } catch (const UnidentifiedPicture&) {
    // Left null: the caller decodes another way from here on.
  } catch (...) {
    decoded.failure = std::current_exception();
  }
  return decoded;
}

void ShownFramesSource::RunPlan(size_t from) {
  for (size_t place = from; place < plan_.size(); ++place) {
    // The last frame of a run of the plan: the decoder is drained there.
    const bool seek_follows = place + 1 == plan_.size() || !seeker_.DecodesOnTo(plan_[place], plan_[place + 1]);
    Decoded decoded = DecodeNow(plan_[place], seek_follows);
    decoded.place = place;
    // Noted before the move below, which empties the picture.
    const bool last = !decoded.picture;
    std::unique_lock<std::mutex> lock(mutex_);
    // The lock is taken only after decoding, so Frame can take ready pictures meanwhile. With
    // eight queued, the worker holds a ninth here until there is room.
    changed_.wait(lock, [&] { return ahead_.size() < kAhead || stopping_; });
    if (stopping_) return;
    ahead_.push_back(std::move(decoded));
    changed_.notify_all();
    if (last) return;  // nothing after a failure
  }
  // The end marker is added without waiting for room. Its number, -1, matches no real frame, and
  // it keeps Frame from waiting forever once the plan is through.
  std::lock_guard<std::mutex> lock(mutex_);
  Decoded end;
  end.place = plan_.size();
  ahead_.push_back(std::move(end));
  changed_.notify_all();
}

PVideoFrame ShownFramesSource::Frame(int n) {
  if (given_up_) return PVideoFrame();
  Decoded decoded;
  bool planned = false;
  size_t stood_at = plan_.size();  // the plan's next place; its end where it is through
  if (planned_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ahead_.empty(); });
    if (ahead_.front().number == n) {
      decoded = std::move(ahead_.front());
      ahead_.pop_front();
      changed_.notify_all();
      planned = true;
    } else {
      // The entry stays queued and only its place is kept, since StopPlan is about to clear the
      // queue.
      stood_at = ahead_.front().place;
    }
  }
  if (planned) {
    ++from_plan_;
  } else {
    // Off the plan (or none given): decoded as asked. Where the frame comes
    // further on in the plan, the frames before it were not asked for after
    // all; otherwise it was asked for besides them.
    if (plan_given_) ++off_plan_;
    StopPlan();
    decoded = DecodeNow(n);
    if (decoded.picture) {
      // With a plan of 10, 11, 12, 20, 21 standing at 11, a request for 20 is found at place 3, so
      // the plan goes on at place 4 with 21. A request for 50 is not found, and the plan goes on
      // at 11.
      const auto later = std::find(plan_.begin() + static_cast<std::ptrdiff_t>(stood_at), plan_.end(), n);
      StartPlanAt(later != plan_.end() ? static_cast<size_t>(later - plan_.begin()) + 1 : stood_at);
    }
  }
  if (decoded.failure) {
    // The plan is not resumed after a failure until Plan is called again, but given_up_ stays
    // unset, so later requests are still tried.
    StopPlan();
    std::rethrow_exception(decoded.failure);
  }
  PVideoFrame frame = decoded.picture ? Wrap(n, std::move(decoded.picture)) : PVideoFrame();
  if (!frame) {
    StopPlan();
    given_up_ = true;
  }
  return frame;
}

PVideoFrame ShownFramesSource::Wrap(int n, std::shared_ptr<const AVFrame> picture) const {
  const bool planar_420 = vi_.IsColorSpace(CS_YV12) || vi_.IsColorSpace(CS_I420);
  const int expected = native_format_.libav_format_or(AV_PIX_FMT_YUV420P);
  // Checked for each picture, as the clip's size may change and so may the decoder's output in
  // mid-stream.
  if ((!native_format_.handed_through() && !planar_420) || picture->format != expected || picture->width != vi_.width ||
      picture->height != vi_.height)
    return PVideoFrame();
  // YV12 is yuv420p, planes Y, U, V: the decoder's own layouts either way.
  const std::vector<frameserver::PlaneLayout> layouts =
      NativeLayouts(picture->format, picture->width, picture->height, picture->linesize);
  const std::vector<uint8_t*> planes(picture->data, picture->data + layouts.size());
  // Shares ownership of the picture, so its planes last as long as the frame. The const is cast
  // away because a shared_ptr<void> cannot take a pointer to const.
  std::shared_ptr<void> owner(std::const_pointer_cast<AVFrame>(picture));
  return VideoFrame::Borrowing(frameserver::FrameTag{0, n}, layouts, planes, std::move(owner), native_format_);
}

}  // namespace cli::pictures
