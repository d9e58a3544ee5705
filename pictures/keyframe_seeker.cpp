#include "pictures/keyframe_seeker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "common/clock_time.h"
#include "libav/input_opens.h"
#include "libav/libav_error.h"
#include "libav/read_failure.h"

namespace cli::pictures {

KeyframeSeeker::KeyframeSeeker(const std::string& path, int stream, std::vector<IndexedFrame> frames, int threads)
    : path_(path),
      stream_(stream),
      frames_(std::move(frames)),
      packet_(av_packet_alloc()),
      picture_(av_frame_alloc()),
      sent_after_seek_(frames_.size(), -1) {
  if (!packet_ || !picture_) Fail("cannot hold a picture", AVERROR(ENOMEM));
  format_ = libav::OpenForPackets(path_, false);
  if (stream_ < 0 || stream_ >= static_cast<int>(format_->nb_streams)) Fail("has no such video stream", 0);
  libav::DiscardAllStreamsBut(format_.get(), stream_);
  const AVStream* video = format_->streams[stream_];
  const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
  if (!codec) Fail("its video has no decoder", 0);
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) Fail("cannot decode its video", AVERROR(ENOMEM));
  int error = avcodec_parameters_to_context(decoder_.get(), video->codecpar);
  if (error < 0) Fail("cannot decode its video", error);
  decoder_->pkt_timebase = video->time_base;
  decoder_->thread_count = std::max(threads, 1);
  if ((error = avcodec_open2(decoder_.get(), codec, nullptr)) < 0) Fail("cannot decode its video", error);
}

KeyframeSeeker::~KeyframeSeeker() = default;

void KeyframeSeeker::Fail(const std::string& what, int error) const {
  std::string text = path_ + ": " + what;
  if (error < 0) text += " (" + libav::LibavErrorText(error) + ")";
  throw std::runtime_error(text);
}

int KeyframeSeeker::FrameOfTimestamp(int64_t pts) const {
  const auto at = std::lower_bound(frames_.begin(), frames_.end(), pts,
                                   [](const IndexedFrame& frame, int64_t value) { return frame.pts < value; });
  return at != frames_.end() && at->pts == pts ? static_cast<int>(at - frames_.begin()) : -1;
}

int KeyframeSeeker::KeyframeAtOrBefore(int n) const {
  for (int k = n; k > 0; --k)
    if (frames_[static_cast<size_t>(k)].keyframe) return k;
  return 0;
}

bool KeyframeSeeker::ReachedFrom(int next, int n) const { return n >= next && KeyframeAtOrBefore(n) <= next; }

bool KeyframeSeeker::DecodesOnTo(int after, int n) const {
  return n == after || (n < static_cast<int>(frames_.size()) && ReachedFrom(after + 1, n));
}

void KeyframeSeeker::SeekTo(int keyframe) {
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  drained_early_ = false;
  ++seeks_;
  first_unsent_ = keyframe;
  // The index's keyframes are the container's: the seek lands on this one or
  // an earlier one, which Frame() tells from the pictures.
  int error = av_seek_frame(format_.get(), stream_, frames_[static_cast<size_t>(keyframe)].pts, AVSEEK_FLAG_BACKWARD);
  if (error < 0 && keyframe == 0) error = avformat_seek_file(format_.get(), -1, INT64_MIN, INT64_MIN, INT64_MIN, 0);
  if (error < 0) Fail("cannot seek to frame " + std::to_string(keyframe), error);
  started_at_ = keyframe;
  next_ = keyframe;
  passed_over_ = false;
  fresh_seek_ = true;
}

AVFrame* KeyframeSeeker::DecodeNext() {
  AVCodecContext* decoder = decoder_.get();
  for (;;) {
    int error = avcodec_receive_frame(decoder, picture_.get());
    if (error == 0) {
      pictures_decoded_.fetch_add(1, std::memory_order_relaxed);
      return picture_.get();
    }
    if (error == AVERROR_EOF) return nullptr;
    if (error != AVERROR(EAGAIN)) Fail("its video cannot be decoded", error);
    if (draining_) return nullptr;
    if (drain_through_ >= 0 && first_unsent_ > drain_through_) {
      // Every frame up to the one asked for is in, and a seek comes next.
      draining_ = drained_early_ = true;
      avcodec_send_packet(decoder, nullptr);
      continue;
    }
    error = libav::ReadFrame(format_.get(), packet_.get());
    // A read that fails before the end would leave the pictures after it
    // unshown: said with the time reached, not taken for the end.
    if (libav::PacketReadOf(error) == libav::PacketRead::kFailure)
      Fail("cannot be read past " + common::ClockTime(read_until_), error);
    if (error < 0) {
      // The end of the file: what was read is decoded.
      draining_ = true;
      avcodec_send_packet(decoder, nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      if (packet_->pts != AV_NOPTS_VALUE)
        read_until_ = static_cast<double>(packet_->pts) * av_q2d(format_->streams[stream_]->time_base);
      // A picture shown before the frame wanted is decoded only where
      // another refers to it; the decoder tells which from its headers.
      const bool unwanted = packet_->pts != AV_NOPTS_VALUE && packet_->pts < wanted_from_pts_;
      decoder->skip_frame = unwanted ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      passed_over_ = passed_over_ || unwanted;
      error = avcodec_send_packet(decoder, packet_.get());
      // A damaged packet is passed over, as single-threaded decoding does.
      if (error < 0 && error != AVERROR_INVALIDDATA) {
        av_packet_unref(packet_.get());
        Fail("its video cannot be decoded", error);
      }
      if (packet_->pts != AV_NOPTS_VALUE) MarkSent(packet_->pts);
    }
    av_packet_unref(packet_.get());
  }
}

void KeyframeSeeker::MarkSent(int64_t pts) {
  const int number = FrameOfTimestamp(pts);
  if (number < first_unsent_) return;  // before the keyframe started from, or sent already
  sent_after_seek_[static_cast<size_t>(number)] = seeks_;
  while (first_unsent_ < static_cast<int>(frames_.size()) &&
         sent_after_seek_[static_cast<size_t>(first_unsent_)] == seeks_)
    ++first_unsent_;
}

std::shared_ptr<const AVFrame> KeyframeSeeker::Frame(int n, bool seek_follows) {
  if (n == last_number_ && last_) return last_;
  if (n < 0 || n >= static_cast<int>(frames_.size())) Fail("has no frame " + std::to_string(n), 0);
  if (!ReachedFrom(next_, n) || drained_early_) SeekTo(KeyframeAtOrBefore(n));
  drain_through_ = seek_follows ? n : -1;
  wanted_from_pts_ = frames_[static_cast<size_t>(n)].pts;
  for (;;) {
    AVFrame* picture = DecodeNext();
    if (!picture) throw UnidentifiedPicture(path_ + ": frame " + std::to_string(n) + " was not decoded");
    const int number = picture->pts == AV_NOPTS_VALUE ? -1 : FrameOfTimestamp(picture->pts);
    if (number < 0) {
      av_frame_unref(picture);
      throw UnidentifiedPicture(path_ + ": a picture's timestamp is not in the index");
    }
    if (number < started_at_) {  // a leading picture of the keyframe started from
      av_frame_unref(picture);
      continue;
    }
    // Pictures before frame n that nothing refers to were not decoded.
    if (number > next_ && number <= n && passed_over_ && !fresh_seek_) next_ = number;
    if (number != next_) {
      av_frame_unref(picture);
      // Decoding started past the keyframe: start from an earlier one.
      if (fresh_seek_ && number > next_ && started_at_ > 0) {
        SeekTo(KeyframeAtOrBefore(started_at_ - 1));
        continue;
      }
      throw UnidentifiedPicture(path_ + ": frame " + std::to_string(number) + " was decoded where frame " +
                                std::to_string(next_) + " was due");
    }
    fresh_seek_ = false;
    ++next_;
    if (number < n) {
      av_frame_unref(picture);
      continue;
    }
    AVFrame* clone = av_frame_clone(picture);
    av_frame_unref(picture);
    if (!clone) Fail("cannot hold a picture", AVERROR(ENOMEM));
    last_.reset(clone, libav::FrameDeleter());
    last_number_ = n;
    return last_;
  }
}

}  // namespace cli::pictures
