#include "filter_sizes.h"

#include <cmath>
#include <limits>

#include "messages.h"

namespace varnello {
namespace {

constexpr int kMinPauseFrames = 2;

// fps_numerator × psec ÷ fps_denominator in double precision, truncated
// toward zero. NaN gives 0, so that it fails as too short; a length beyond
// the int range saturates, as no pause can be that long anyway.
int PauseFrames(const VideoInfo& clip1, float psec) {
  const double frames = static_cast<double>(clip1.fps_numerator) * static_cast<double>(psec) /
                        static_cast<double>(clip1.fps_denominator);
  if (std::isnan(frames) || frames < kMinPauseFrames) return 0;
  if (frames >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(frames);
}

}  // namespace

int SamplesPerFrame(const VideoInfo& control) {
  const int64_t samples = control.AudioSamplesFromFrames(1);
  return samples > std::numeric_limits<int>::max() ? -1 : static_cast<int>(samples);
}

FilterSizes DeriveFilterSizes(const VideoInfo& clip1, const VideoInfo& control, float psec) {
  FilterSizes sizes;
  sizes.pause_frames = PauseFrames(clip1, psec);
  if (sizes.pause_frames < kMinPauseFrames) {
    sizes.error = construction::kPsecTooShort;
    return sizes;
  }
  sizes.frame_level = FrameLevelFor(control.sample_type);
  if (!sizes.frame_level) {
    sizes.error = construction::kUnsupportedSampleType;
    return sizes;
  }
  sizes.samples_per_frame = SamplesPerFrame(control);
  if (sizes.samples_per_frame < 0) {
    sizes.error = construction::kCouldNotCreateBuffer;
    return sizes;
  }
  if (sizes.samples_per_frame < 1) {
    sizes.error = construction::kTooFewSamplesPerFrame;
    return sizes;
  }
  sizes.audio_buffer_bytes = static_cast<int64_t>(control.nchannels) * sizes.samples_per_frame *
                             control.BytesPerChannelSample();
  // A pause takes at least pause_frames + 2 frames (a loud frame ends each),
  // so this holds the count and every point the scan can record.
  const int64_t most_points = clip1.num_frames / (static_cast<int64_t>(sizes.pause_frames) + 2);
  sizes.switch_list_capacity = most_points > 0 ? most_points + 1 : 1;
  return sizes;
}

}  // namespace varnello
