/*
 * Answers frame requests with tagged frames and audio requests with samples computed on demand,
 * alternating in sign around silence. GetAudio finds the video frame that holds each sample,
 * LevelAt gives that frame's level, and WriteLevelSample encodes it for the sample type. WithAudio
 * derives the audio length from a description's frame count and rate, so those must be set before
 * it is called.
 */
#include "generated/synthetic_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameserver/frames.h"

namespace generated {
namespace {

// The level times `scale`, negated or not, within [min, max].
int64_t Scaled(int level, bool negative, int64_t scale, int64_t min, int64_t max) {
  // The product is formed in 64 bits because level 128 at scale 1 << 24 is 2^31, one more than
  // int32_t holds; the clamp makes it INT32_MAX, while -2^31 fits as it is.
  const int64_t v = (negative ? -1 : 1) * static_cast<int64_t>(level) * scale;
  return std::clamp(v, min, max);
}

}  // namespace

int WriteLevelSample(int sample_type, int level, bool negative, uint8_t* out) {
  switch (sample_type) {
    // Eight-bit samples are unsigned with silence at 128, so level 128 gives 255 or 0.
    case SAMPLE_INT8: out[0] = static_cast<uint8_t>(128 + Scaled(level, negative, 1, -128, 127)); return 1;
    case SAMPLE_INT16: {
      const auto v = static_cast<int16_t>(Scaled(level, negative, 256, INT16_MIN, INT16_MAX));
      std::memcpy(out, &v, 2);
      return 2;
    }
    case SAMPLE_INT24: {
      const auto v = static_cast<int32_t>(Scaled(level, negative, 65536, -(1 << 23), (1 << 23) - 1));
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v >> 16);
      return 3;
    }
    case SAMPLE_INT32: {
      const auto v = static_cast<int32_t>(Scaled(level, negative, 1 << 24, INT32_MIN, INT32_MAX));
      std::memcpy(out, &v, 4);
      return 4;
    }
    case SAMPLE_FLOAT: {
      const float v = (negative ? -1.0f : 1.0f) * static_cast<float>(level) / 128.0f;
      std::memcpy(out, &v, 4);
      return 4;
    }
    // An unknown type writes nothing and returns 0, so a caller that advances by the result stays
    // in place.
    default: return 0;
  }
}

VideoInfo VideoDescription(int width, int height, unsigned fps_numerator, unsigned fps_denominator, int frames) {
  VideoInfo vi{};
  vi.width = width;
  vi.height = height;
  vi.fps_numerator = fps_numerator;
  vi.fps_denominator = fps_denominator;
  vi.num_frames = frames;
  vi.pixel_type = CS_YV12;
  return vi;
}

VideoInfo WithAudio(VideoInfo vi, int sample_rate, int sample_type, int channels) {
  vi.audio_samples_per_second = sample_rate;
  vi.sample_type = sample_type;
  vi.nchannels = channels;
  vi.num_audio_samples = vi.AudioSamplesFromFrames(vi.num_frames);
  return vi;
}

SyntheticClip::SyntheticClip(const VideoInfo& vi, int source) : frameserver::SourceClip(vi), source_(source) {}

void SyntheticClip::hand_out_one_frame() { held_frame_ = VideoFrame::TagOnly(frameserver::FrameTag{source_, -1}); }

PVideoFrame INTERFACE_CALL SyntheticClip::GetFrame(int n, IScriptEnvironment*) {
  // The held frame takes precedence over a picture fill and ignores n.
  if (held_frame_) return held_frame_;
  if (!picture_fill_) return VideoFrame::TagOnly(frameserver::FrameTag{source_, n});
  PVideoFrame frame = VideoFrame::New(vi_, frameserver::FrameTag{source_, n});
  const frameserver::PlaneLayout& first = frame->layout(0);
  std::memset(frame->data(0), *picture_fill_, static_cast<size_t>(first.pitch) * static_cast<size_t>(first.height));
  return frame;
}

int SyntheticClip::LevelAt(int64_t frame) const {
  return (frame >= 0 && frame < static_cast<int64_t>(levels_.size())) ? levels_[static_cast<size_t>(frame)] : 0;
}

void INTERFACE_CALL SyntheticClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) {
  auto* out = static_cast<uint8_t*>(buf);
  // Without a frame rate or sample rate every frame boundary is 0, and the forward walk below
  // would never end.
  if (!vi_.HasVideo() || vi_.fps_numerator == 0 || vi_.audio_samples_per_second <= 0) {
    // No frames to place the levels in: silence.
    for (int64_t i = 0; i < count * vi_.nchannels; ++i) out += WriteLevelSample(vi_.sample_type, 0, false, out);
    return;
  }
  // The frame that holds `start`, then walk frame boundaries as samples go
  // by. The estimate need only be near: the two walks make it exact.
  const double estimate = static_cast<double>(start) * vi_.fps_numerator /
                          (static_cast<double>(vi_.audio_samples_per_second) * vi_.fps_denominator);
  // Clamped before the cast, since converting an out-of-range double to int64_t is undefined.
  int64_t frame = std::isfinite(estimate) ? static_cast<int64_t>(std::clamp(estimate, -9.0e18, 9.0e18)) : 0;
  while (frame > 0 && vi_.AudioSamplesFromFrames(frame) > start) --frame;
  while (vi_.AudioSamplesFromFrames(frame + 1) <= start) ++frame;
  // At 48000 Hz and 25 fps, start 2000 estimates frame 1, whose boundary is 3840; sample 3840 then
  // moves on to frame 2.
  int64_t next_boundary = vi_.AudioSamplesFromFrames(frame + 1);
  for (int64_t s = start; s < start + count; ++s) {
    while (s >= next_boundary) next_boundary = vi_.AudioSamplesFromFrames(++frame + 1);
    // The estimate truncates toward zero, so sample -1 lands in frame 0 and would take its level
    // without this test.
    const int level = s < 0 ? 0 : LevelAt(frame);
    // The sign follows the absolute sample number, so splitting a request differently gives the
    // same samples.
    for (int c = 0; c < vi_.nchannels; ++c) out += WriteLevelSample(vi_.sample_type, level, s % 2 != 0, out);
  }
}

}  // namespace generated
