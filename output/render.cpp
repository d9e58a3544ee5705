#include "output/render.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interrupt.h"
#include "common/progress.h"
#include "frameserver/frames.h"
#include "output/open_writer.h"

namespace cli::output {
namespace {

// One frame of the output with its sound.
struct Piece {
  PVideoFrame frame;
  std::vector<uint8_t> samples;  // of the clip's sample type, every channel
  int64_t sample_count = 0;
};

// Asks the clip for its frames and sound, in order, on a thread of its own,
// a few frames ahead of the writer: decoding and encoding then overlap. Only
// this thread calls the clip, one call at a time.
class ReadAhead {
 public:
  ReadAhead(IScriptEnvironment* env, const PClip& clip, bool audio)
      : env_(env), clip_(clip), audio_(audio), thread_([this] { Run(); }) {}
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // The next piece; rethrows what the clip raised.
  Piece Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !pieces_.empty() || failure_; });
    if (pieces_.empty()) std::rethrow_exception(failure_);
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    changed_.notify_all();
    return piece;
  }

 private:
  static constexpr size_t kAhead = 4;

  void Run() {
    const VideoInfo& vi = clip_->GetVideoInfo();
    try {
      for (int n = 0; n < vi.num_frames; ++n) {
        common::ThrowIfInterrupted();
        Piece piece;
        piece.frame = clip_->GetFrame(n, env_);
        if (audio_) {
          const int64_t start = vi.AudioSamplesFromFrames(n);
          piece.sample_count = vi.AudioSamplesFromFrames(n + 1) - start;
          piece.samples.resize(static_cast<size_t>(piece.sample_count * vi.nchannels * vi.BytesPerChannelSample()));
          clip_->GetAudio(piece.samples.data(), start, piece.sample_count, env_);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return pieces_.size() < kAhead || stopping_; });
        if (stopping_) return;
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  IScriptEnvironment* env_;
  PClip clip_;
  bool audio_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace

void Render(IScriptEnvironment* env, const PClip& clip, OutputStream& out, Container container,
            const WriterSettings& settings, bool show_progress) {
  const VideoInfo& vi = clip->GetVideoInfo();
  const bool audio = vi.HasAudio() && container != Container::kY4m;
  {
    // The clip is read from before the writer opens: the first frames are
    // decoding while the encoder sets itself up (x264 allocates and clears
    // its frames, on one thread, for a fifth of a second at 1080p), and it
    // is fed at once.
    ReadAhead pieces(env, clip, audio);
    std::unique_ptr<MediaWriter> writer = OpenWriter(out, container, vi, settings);
    common::Progress progress("rendering", vi.num_frames, show_progress);
    for (int n = 0; n < vi.num_frames; ++n) {
      common::ThrowIfInterrupted();
      const Piece piece = pieces.Next();
      writer->WriteFrame(piece.frame);
      if (audio) writer->WriteAudio(piece.samples.data(), piece.sample_count);
      progress.Update(n + 1);
    }
    progress.Finish();
    writer->Finish();
  }
}

}  // namespace cli::output
