// The re-encoded stretches of a smart render through one encoder, on a
// thread of its own. Each stretch opens with an IDR picture, so that its
// packets stand alone between the copied ones, while the encoder's threads
// and lookahead stay full from one stretch to the next instead of filling
// and draining at each; the writer takes each stretch's packets in turn
// while it copies the packets between them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "copying/matching_encoder.h"
#include "libav/libav_handles.h"

namespace cli::copying {

class StretchEncoder {
 public:
  struct Stretch {
    int first_output = 0;  // the output frame it starts at
    int frames = 0;
  };
  // The picture of output frame n, to be encoded; called on the encoder's
  // thread, for each stretch's frames in order.
  using PictureSource = std::function<libav::FramePtr(int n)>;

  // Starts encoding at once.
  StretchEncoder(std::unique_ptr<MatchingEncoder> encoder, std::vector<Stretch> stretches, PictureSource source);
  // Stops the encoding where it is.
  ~StretchEncoder();

  // The next packet of stretch `index`, the stretches taken in order, in
  // decoding order, its pts the output frame it shows; false once that
  // stretch's packets are through. Rethrows what the encoding failed with;
  // throws std::runtime_error where the encoder's packets cross from one
  // stretch into another.
  bool Next(size_t index, AVPacket* packet);

 private:
  struct Ready {
    size_t stretch = 0;  // the stretches' count: the end
    libav::PacketPtr packet;
  };
  void Run();
  // Hands on the packets the encoder has ready; false where it is stopping.
  bool Drain();
  bool Hand(Ready ready);

  std::unique_ptr<MatchingEncoder> encoder_;
  const std::vector<Stretch> stretches_;
  const PictureSource source_;
  // Per picture sent, in order: its stretch and its output frame.
  std::vector<size_t> stretch_of_sent_;
  std::vector<int> frame_of_sent_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Ready> ready_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cli::copying
