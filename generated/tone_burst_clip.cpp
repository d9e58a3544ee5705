/*
 * Computes speech-like audio from a list of timed segments, with frames that carry only a tag.
 * GetAudio asks SampleAt for one value per sample number, SampleAt asks TalkingAt whether to give
 * tone or noise, and Write encodes the value once for each channel. Nothing is remembered between
 * requests, so they may come in any order.
 */
#include "generated/tone_burst_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameserver/frames.h"

namespace generated {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVoice = 0.5;       // peak of the voiced tone, of full scale
constexpr double kRoomNoise = 0.01;  // peak of the noise in pauses: level 1 of 128

// Deterministic noise in [-1, 1] from a sample number.
double Noise(int64_t sample) {
  // Unsigned arithmetic wraps by definition, so every sample number, however large, hashes to the
  // same noise each time.
  uint64_t x = static_cast<uint64_t>(sample) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  // The low 24 bits span 0 to 16777215, which this maps to -1 through 1.
  return static_cast<double>(x & 0xFFFFFF) / 8388607.5 - 1.0;
}

void Write(int sample_type, double value, uint8_t* out) {
  value = std::fmax(-1.0, std::fmin(1.0, value));
  switch (sample_type) {
    case SAMPLE_INT8: out[0] = static_cast<uint8_t>(std::lround(128 + value * 127)); break;
    case SAMPLE_INT16: {
      const auto s = static_cast<int16_t>(std::lround(value * 32767));
      std::memcpy(out, &s, 2);
      break;
    }
    case SAMPLE_INT32: {
      // Scaled as a double, because a float cannot hold 2147483647 exactly.
      const auto s = static_cast<int32_t>(std::llround(value * 2147483647.0));
      std::memcpy(out, &s, 4);
      break;
    }
    default: {
      const auto f = static_cast<float>(value);
      std::memcpy(out, &f, 4);
    }
  }
}

}  // namespace

ToneBurstClip::ToneBurstClip(const VideoInfo& vi, std::vector<Segment> segments)
    : frameserver::SourceClip(vi), segments_(std::move(segments)) {
  double end = 0;
  // Running totals: segments of 2 and 3 seconds end at 2 and 5, an ascending order that
  // TalkingAt's binary search needs.
  for (const Segment& segment : segments_) ends_.push_back(end += segment.seconds);
}

PVideoFrame INTERFACE_CALL ToneBurstClip::GetFrame(int n, IScriptEnvironment*) {
  return VideoFrame::TagOnly(frameserver::FrameTag{0, n});
}

bool ToneBurstClip::TalkingAt(double seconds) const {
  // Finds the first end later than the time, so with ends 2 and 5, exactly 2.0 belongs to the
  // second segment, and zero-length segments are passed over.
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), seconds);
  return it != ends_.end() && segments_[static_cast<size_t>(it - ends_.begin())].talking;
}

double ToneBurstClip::SampleAt(int64_t sample) const {
  if (sample < 0) return 0;
  const double t = static_cast<double>(sample) / vi_.audio_samples_per_second;
  if (!TalkingAt(t)) return kRoomNoise * Noise(sample);
  // A 180 Hz voice with two harmonics, swelling with syllables three times a second.
  const double swell = 0.3 + 0.7 * std::fabs(std::sin(2 * kPi * 3 * t));
  // The weights add up to 1, so the voice stays within kVoice.
  const double voice =
      0.6 * std::sin(2 * kPi * 180 * t) + 0.3 * std::sin(2 * kPi * 360 * t) + 0.1 * std::sin(2 * kPi * 540 * t);
  return kVoice * swell * voice;
}

void INTERFACE_CALL ToneBurstClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) {
  auto* out = static_cast<uint8_t*>(buf);
  const int bytes = vi_.BytesPerChannelSample();
  for (int64_t s = start; s < start + count; ++s) {
    const double value = SampleAt(s);
    for (int c = 0; c < vi_.nchannels; ++c, out += bytes) Write(vi_.sample_type, value, out);
  }
}

}  // namespace generated
