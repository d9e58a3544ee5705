/*
 * Reads the control's audio one frame at a time and takes two measures from the same window, the
 * filter's level and the mean amplitude. NoiseFloorDbfs then works on the amplitudes alone,
 * leaving out entries that were never measured.
 */
#include "cli/control_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/threshold.h"
#include "filter/frame_level.h"

namespace cli {
namespace {

// The mean distance from silence of `count` mono samples, full scale = 1.
double MeanAmplitude(const uint8_t* bytes, int count, int sample_type) {
  double total = 0;
  for (int i = 0; i < count; ++i) {
    switch (sample_type) {
      // 8-bit samples are unsigned with silence at 128: byte 0 gives 1.0, byte 255 about 0.992.
      case SAMPLE_INT8: total += std::abs(bytes[i] - 128) / 128.0; break;
      case SAMPLE_INT16: {
        int16_t s;
        std::memcpy(&s, bytes + 2 * i, 2);
        total += std::abs(static_cast<int32_t>(s)) / 32768.0;
        break;
      }
      case SAMPLE_INT32: {
        int32_t s;
        std::memcpy(&s, bytes + 4 * i, 4);
        // Converted before abs, because the lowest 32-bit value has no positive counterpart as an
        // int.
        total += std::abs(static_cast<double>(s)) / 2147483648.0;
        break;
      }
      // Reads four-byte floats, which is one reason why MeasureControl must turn 24-bit audio
      // away.
      default: {
        float s;
        std::memcpy(&s, bytes + 4 * i, 4);
        total += std::abs(static_cast<double>(s));
      }
    }
  }
  return total / count;
}

}  // namespace

ControlLevels MeasureControl(const PClip& control, IScriptEnvironment* env, bool show_progress) {
  const VideoInfo& vi = control->GetVideoInfo();
  const varnello::FrameLevelFn level = varnello::FrameLevelFor(vi.sample_type);
  const int samples_per_frame = static_cast<int>(vi.AudioSamplesFromFrames(1));
  if (!level || vi.sample_type == SAMPLE_INT24 || vi.nchannels != 1 || samples_per_frame < 1)
    throw std::runtime_error("the control audio cannot be measured");
  const size_t frames = static_cast<size_t>(std::max(vi.num_frames, 0));
  ControlLevels measured{std::vector<int>(frames, -1), std::vector<double>(frames, -1)};
  std::unique_ptr<uint8_t[]> window(new uint8_t[static_cast<size_t>(samples_per_frame) * vi.BytesPerChannelSample()]);
  Progress progress("measuring the control", static_cast<int64_t>(frames), show_progress);
  for (size_t i = 1; i < frames; ++i) {
    ThrowIfInterrupted();
    control->GetAudio(window.get(), vi.AudioSamplesFromFrames(static_cast<int64_t>(i)), samples_per_frame, env);
    measured.levels[i] = level(window.get(), samples_per_frame);
    measured.amplitude[i] = MeanAmplitude(window.get(), samples_per_frame, vi.sample_type);
    // Frame 0 counts as done, so the last update reaches the full total.
    progress.Update(static_cast<int64_t>(i + 1));
  }
  return measured;
}

double NoiseFloorDbfs(const ControlLevels& measured) {
  std::vector<double> amplitude;
  for (double a : measured.amplitude)
    if (a >= 0) amplitude.push_back(a);
  if (amplitude.empty()) return std::numeric_limits<double>::quiet_NaN();
  // With 250 measured frames this is index 25, the 26th quietest; with fewer than ten it is the
  // quietest. nth_element puts the right value there without sorting the rest.
  const auto tenth = amplitude.begin() + static_cast<std::ptrdiff_t>(amplitude.size() / 10);
  std::nth_element(amplitude.begin(), tenth, amplitude.end());
  // Scales the fraction to the 0 to 128 range of levels: 0.5 becomes 64.
  return DbfsOfLevel(*tenth * 128);
}

}  // namespace cli
