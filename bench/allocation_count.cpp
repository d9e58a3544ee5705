// Prints how many allocations the filter makes while answering frame and
// audio requests after construction (the scan included), counted through
// the process's allocator.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "filter/varnello_filter.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"

extern "C" void* __libc_malloc(size_t size);

namespace {
std::atomic<long> g_allocations{0};
}

extern "C" void* malloc(size_t size) {
  ++g_allocations;
  return __libc_malloc(size);
}

int main() {
  const VideoInfo vi =
      generated::WithAudio(generated::VideoDescription(64, 48, 25, 1, 25 * 600), 48000, SAMPLE_INT16, 1);
  frameserver::ScriptEnvironment env;
  auto* control = new generated::SyntheticClip(vi, 3);
  std::vector<int> levels(static_cast<size_t>(vi.num_frames), 40);
  for (int n = 0; n < vi.num_frames; n += 300)
    for (int q = 0; q < 80 && n + q < vi.num_frames; ++q) levels[static_cast<size_t>(n + q)] = 0;
  control->set_frame_levels(levels);
  auto* clip1 = new generated::SyntheticClip(vi, 1);
  auto* clip2 = new generated::SyntheticClip(vi, 2);
  clip1->hand_out_one_frame();
  clip2->hand_out_one_frame();
  PClip filter(new varnello::VarnelloFilter(clip1, clip2, control, 2.0f, 2, 5, &env));
  int16_t samples[1920];
  const long before = g_allocations.load();
  for (int n = 0; n < vi.num_frames; ++n) {
    filter->GetFrame(n, &env);  // the first runs the scan of 10 minutes of audio
    filter->GetAudio(samples, vi.AudioSamplesFromFrames(n), 1920, &env);
  }
  const long allocations = g_allocations.load() - before;
  std::printf("allocations during the scan, %d GetFrame and %d GetAudio: %ld\n", vi.num_frames, vi.num_frames,
              allocations);
  return allocations == 0 ? 0 : 1;
}
