/*
 * Encodes stretches of pictures on a worker thread and hands their packets to a consumer through a
 * bounded queue. Run pulls pictures from the source and sends them to the encoder; Drain relabels
 * what comes out, and Hand queues it, waiting while the queue is full. Next takes packets off the
 * other end, so the caller must ask for stretches in ascending order. One mutex guards the queue,
 * the stop flag and the failure.
 */
#include "copying/stretch_encoder.h"

#include <stdexcept>
#include <utility>

extern "C" {
#include <libavcodec/packet.h>
}

#include "common/interrupt.h"

namespace cli::copying {
namespace {

// Packets held for the writer at most: a few seconds of pictures, enough for
// the encoder to go on while the writer copies what lies between.
constexpr size_t kReadyPackets = 120;

}  // namespace

StretchEncoder::StretchEncoder(std::unique_ptr<MatchingEncoder> encoder, std::vector<Stretch> stretches,
                               PictureSource source)
    : encoder_(std::move(encoder)), stretches_(std::move(stretches)), source_(std::move(source)) {
  // Drain looks pictures up here by packet pts, their sending order from 0: stretches of 2 frames
  // from 10 and 3 from 50 give 10, 11, 50, 51, 52, so pts 3 is frame 51 of stretch 1.
  for (size_t k = 0; k < stretches_.size(); ++k)
    for (int n = 0; n < stretches_[k].frames; ++n) {
      stretch_of_sent_.push_back(k);
      frame_of_sent_.push_back(stretches_[k].first_output + n);
    }
  // Started last, since Run reads the tables filled above.
  thread_ = std::thread([this] { Run(); });
}

StretchEncoder::~StretchEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StretchEncoder::Run() {
  try {
    for (const Stretch& stretch : stretches_)
      for (int n = stretch.first_output; n < stretch.first_output + stretch.frames; ++n) {
        common::ThrowIfInterrupted();
        libav::FramePtr picture = source_(n);
        encoder_->Send(picture.get(), n == stretch.first_output);
        picture.reset();
        if (!Drain()) return;
      }
    encoder_->Finish();
    if (!Drain()) return;
    // The end marker's index exceeds that of the last stretch, so Next returns false there instead
    // of waiting forever.
    Hand(Ready{stretches_.size(), nullptr});
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    changed_.notify_all();
  }
}

bool StretchEncoder::Drain() {
  for (;;) {
    libav::PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::runtime_error("cannot hold a packet");
    if (!encoder_->Receive(packet.get())) return true;
    const int64_t sent = packet->pts;
    if (sent < 0 || sent >= static_cast<int64_t>(frame_of_sent_.size()))
      throw std::runtime_error("the encoder gave a picture it was not sent");
    const size_t stretch = stretch_of_sent_[static_cast<size_t>(sent)];
    packet->pts = frame_of_sent_[static_cast<size_t>(sent)];
    if (!Hand(Ready{stretch, std::move(packet)})) return false;
  }
}

bool StretchEncoder::Hand(Ready ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return ready_.size() < kReadyPackets || stopping_; });
  if (stopping_) return false;
  ready_.push_back(std::move(ready));
  changed_.notify_all();
  return true;
}

bool StretchEncoder::Next(size_t index, AVPacket* packet) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || failure_; });
  // Packets queued before a failure are still delivered first.
  if (ready_.empty()) std::rethrow_exception(failure_);
  Ready& front = ready_.front();
  // The packet stays queued for the call that asks for its stretch.
  if (front.stretch > index) return false;
  // Each stretch opens with an IDR picture, so none of its packets may come
  // after the next stretch's first.
  if (front.stretch < index) throw std::runtime_error("the re-encoded pictures cross from one stretch into the next");
  av_packet_move_ref(packet, front.packet.get());
  ready_.pop_front();
  changed_.notify_all();
  return true;
}

}  // namespace cli::copying
