/*
 * Measures the control frame by frame while its audio passes through, scaled by a gain.
 * MeasuringClip does the measuring inside GetAudio, so its figures fill up only as someone reads
 * it window by window: the filter's scan, or MeasureControl, which makes such a pass itself.
 * NoiseFloorDbfs then draws a percentile from the amplitudes gathered. GainClip applies the same
 * gain where no figures are wanted.
 */
#include "analysis/control_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "analysis/control_gain.h"
#include "analysis/threshold.h"
#include "common/interrupt.h"
#include "common/progress.h"
#include "filter/control_windows.h"
#include "filter/filter_sizes.h"

namespace cli::analysis {
namespace {

// The mean distance from silence of `count` 16-bit samples, full scale = 1.
// Summed in 32 bits a block at a time, which the compiler vectorises.
double MeanAmplitude16(const uint8_t* bytes, int count) {
  constexpr int kBlock = 1 << 16;  // 65536 distances of at most 32768 fit in 32 bits
  uint64_t total = 0;
  for (int from = 0; from < count; from += kBlock) {
    const int to = std::min(count, from + kBlock);
    uint32_t block = 0;
    for (int i = from; i < to; ++i) {
      int16_t s;
      std::memcpy(&s, bytes + 2 * static_cast<size_t>(i), 2);
      // Widened to 32 bits before abs, because -32768 becomes 32768, which an int16_t cannot hold.
      block += static_cast<uint32_t>(std::abs(static_cast<int32_t>(s)));
    }
    total += block;
  }
  // The count must be above zero, which MeasuringClip's constructor ensures for its windows.
  return static_cast<double>(total) / (32768.0 * count);
}

// Each type is brought to the same scale, full scale = 1: an 8-bit 64 lies 64 from silence and
// counts as 0.5. Whatever is not 8, 16 or 32-bit integer is read as float, so other types have to
// be refused beforehand, as UnmeasuredReason does.
double MeanAmplitude(const uint8_t* bytes, int count, int sample_type) {
  if (sample_type == SAMPLE_INT16) return MeanAmplitude16(bytes, count);
  double total = 0;
  for (int i = 0; i < count; ++i) {
    if (sample_type == SAMPLE_INT8) {
      total += std::abs(bytes[i] - 128) / 128.0;
    } else if (sample_type == SAMPLE_INT32) {
      int32_t s;
      std::memcpy(&s, bytes + 4 * static_cast<size_t>(i), 4);
      // Made a double before abs, since the lowest int32_t has no positive counterpart in 32 bits.
      total += std::abs(static_cast<double>(s)) / 2147483648.0;
    } else {
      float s;
      std::memcpy(&s, bytes + 4 * static_cast<size_t>(i), 4);
      total += std::abs(static_cast<double>(s));
    }
  }
  return total / count;
}

// "25 fps", "1000000 fps", "29.97 fps".
std::string RateText(const VideoInfo& vi) {
  // A whole rate is printed as an integer because %.4g would turn 1000000 into 1e+06; 30000/1001
  // leaves a remainder and comes out as 29.97.
  if (vi.fps_denominator != 0 && vi.fps_numerator % vi.fps_denominator == 0)
    return std::to_string(vi.fps_numerator / vi.fps_denominator) + " fps";
  char text[48];
  std::snprintf(text, sizeof text, "%.4g fps", static_cast<double>(vi.fps_numerator) / vi.fps_denominator);
  return text;
}

// Why the control's audio cannot be measured frame by frame; "" where it can.
std::string UnmeasuredReason(const VideoInfo& vi, bool level_known, int samples_per_frame) {
  if (vi.nchannels != 1) return "it is not mono (" + std::to_string(vi.nchannels) + " channels)";
  if (!level_known || vi.sample_type == SAMPLE_INT24) return "its sample type is not one the filter measures";
  const std::string rates = std::to_string(vi.audio_samples_per_second) + " Hz at " + RateText(vi);
  // Negative counts are told apart before the test for less than one, which they would also meet,
  // because the two cases call for opposite changes to --fps.
  if (samples_per_frame < 0) return rates + " is more samples per frame than can be held; give a higher --fps";
  if (samples_per_frame < 1)
    return rates +
           " is less than one sample per frame; give a lower --fps, or a control sampled at least as "
           "many times a second as there are frames";
  return "";
}

// Memory sized by the control's own claims (its length, its samples per
// frame), made by `make`; where it cannot be had, says what was asked.
template <typename Make>
auto Held(const char* doing, uint64_t bytes, Make make) {
  // Only std::bad_alloc is reworded; other exceptions from `make` pass through. `bytes` serves the
  // message alone, so it has to match what `make` allocates.
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory while " + std::string(doing) + " (" + std::to_string(bytes) +
                             " bytes asked for)");
  }
}

}  // namespace

MeasuringClip::MeasuringClip(PClip control, double gain)
    : GenericVideoFilter(control),
      level_(varnello::FrameLevelFor(vi.sample_type)),
      samples_per_frame_(varnello::SamplesPerFrame(vi)),
      gain_(gain) {
  // Checked before the arrays are made and before GetAudio can run, so level_ is never called
  // while null and a window holds at least one sample.
  const std::string reason = UnmeasuredReason(vi, level_ != nullptr, samples_per_frame_);
  if (!reason.empty()) throw std::runtime_error("the control audio cannot be measured: " + reason);
  const size_t frames = static_cast<size_t>(std::max(vi.num_frames, 0));
  // Both arrays start at -1, which no real measurement gives, so frames whose window is never read
  // stay recognisable.
  measured_ = Held("holding the control's level of each frame", frames * (sizeof(int) + sizeof(double)), [&] {
    return ControlLevels{std::vector<int>(frames, -1), std::vector<double>(frames, -1)};
  });
}

void MeasuringClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  child->GetAudio(buf, start, count, env);
  auto* bytes = static_cast<uint8_t*>(buf);
  int64_t measured_frame = -1;
  // Only a read of exactly one window's length can be a frame's; other reads are scaled and passed
  // on without being measured.
  if (count == samples_per_frame_ && vi.audio_samples_per_second != 0) {
    // The frame whose window starts at `start`, if any: frame i's starts at AudioSamplesFromFrames(i).
    const int64_t guess =
        start * vi.fps_numerator / (static_cast<int64_t>(vi.audio_samples_per_second) * vi.fps_denominator);
    // The division rounds down, and so does a frame's start, so the guess can be one too low. At
    // 48000 Hz and 30000/1001 fps, frame 1 starts at sample 1601, which gives guess 0, and the
    // second try finds it.
    for (int64_t frame = guess; frame <= guess + 1 && measured_frame < 0; ++frame)
      if (frame >= 1 && frame < vi.num_frames && vi.AudioSamplesFromFrames(frame) == start) measured_frame = frame;
  }
  // The amplitude is taken before ApplyGain overwrites the buffer, and the level after it;
  // swapping these steps would put the gain into the noise floor.
  if (measured_frame >= 0)
    measured_.amplitude[static_cast<size_t>(measured_frame)] = MeanAmplitude(bytes, samples_per_frame_, vi.sample_type);
  ApplyGain(buf, count, vi.sample_type, gain_);
  if (measured_frame >= 0) measured_.levels[static_cast<size_t>(measured_frame)] = level_(bytes, samples_per_frame_);
}

namespace {

// The control with its samples scaled, for a pass that measures nothing.
class GainClip : public GenericVideoFilter {
 public:
  GainClip(PClip control, double gain) : GenericVideoFilter(control), gain_(gain) {}
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
    ApplyGain(buf, count, vi.sample_type, gain_);
  }

 private:
  double gain_;
};

}  // namespace

PClip Gained(const PClip& control, double gain) { return gain == 1 ? control : PClip(new GainClip(control, gain)); }

ControlLevels MeasureControl(const PClip& control, IScriptEnvironment* env, bool show_progress) {
  // Built first because its constructor throws for audio without a usable window, so the sizes
  // worked out below are positive.
  MeasuringClip measuring(control);
  const VideoInfo& vi = measuring.GetVideoInfo();
  const int samples_per_frame = varnello::SamplesPerFrame(vi);
  const size_t window_bytes = static_cast<size_t>(samples_per_frame) * vi.BytesPerChannelSample();
  std::unique_ptr<uint8_t[]> window = Held("reading a frame of the control's audio", window_bytes,
                                           [&] { return std::unique_ptr<uint8_t[]>(new uint8_t[window_bytes]); });
  common::Progress progress("measuring the control", vi.num_frames, show_progress);
  // The samples left in `window` are not used: reading through `measuring` is what records the
  // figures, and the callback only shows progress and lets an interrupt end the pass.
  varnello::ForEachControlWindow(measuring, samples_per_frame, window.get(), env, [&](int i) {
    common::ThrowIfInterrupted();
    progress.Update(i + 1);
  });
  return measuring.measured();
}

double NoiseFloorDbfs(const ControlLevels& measured) {
  std::vector<double> amplitude;
  // Copied without the unmeasured -1 entries, which would otherwise rank as the quietest; the copy
  // also lets nth_element reorder freely while the caller's values stay in frame order.
  for (double a : measured.amplitude)
    if (a >= 0) amplitude.push_back(a);
  if (amplitude.empty()) return std::numeric_limits<double>::quiet_NaN();
  // With 25 measured frames this is index 2, the third quietest; with fewer than ten it is index
  // 0, the quietest.
  const auto tenth = amplitude.begin() + static_cast<std::ptrdiff_t>(amplitude.size() / 10);
  std::nth_element(amplitude.begin(), tenth, amplitude.end());
  // DbfsOfLevel takes the filter's 0 to 128 scale, so an amplitude of 0.5 goes in as 64.
  return DbfsOfLevel(*tenth * 128);
}

}  // namespace cli::analysis
