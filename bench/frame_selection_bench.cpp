// GetFrame through the filter with 1, 1,000 and 100,000 switch points,
// against asking the source directly: the choice of source is a binary
// search, so its cost barely grows with the number of points.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "filter/varnello_filter.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "frameserver/synthetic_clip.h"

namespace {

// Serves one frame made in advance: the source costs only a reference count.
class PreparedFrameClip : public frameserver::SyntheticClip {
 public:
  PreparedFrameClip(const VideoInfo& vi, int source)
      : SyntheticClip(vi, source), frame_(VideoFrame::TagOnly({source, 0})) {}
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return frame_; }

 private:
  PVideoFrame frame_;
};

constexpr int kFramesPerPause = 4;  // a loud frame, then three quiet ones

VideoInfo Description(int frames) {
  VideoInfo vi{};
  vi.width = 64;
  vi.height = 48;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.num_frames = frames;
  vi.pixel_type = CS_YV12;
  vi.audio_samples_per_second = 100;  // 4 samples a frame keep the setup short
  vi.sample_type = SAMPLE_INT16;
  vi.nchannels = 1;
  return vi;
}

// 4096 frame numbers: spread at random over the clip, or a run in order.
std::vector<int> Frames(int frames, bool random_access) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, frames - 1);
  std::vector<int> order(4096);
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = random_access ? pick(random) : static_cast<int>(i % static_cast<size_t>(frames));
  return order;
}

void BM_GetFrameThroughFilter(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const int frames = points * kFramesPerPause + 1;
  const VideoInfo vi = Description(frames);
  frameserver::ScriptEnvironment env;
  auto* control = new frameserver::SyntheticClip(vi, 3);
  std::vector<int> levels(static_cast<size_t>(frames), 0);
  for (int n = 1; n < frames; n += kFramesPerPause) levels[static_cast<size_t>(n)] = 100;
  control->set_frame_levels(levels);
  // psec 0.12 at 25 fps: a pause of 2 frames, so every 3 quiet frames switch.
  PClip filter(new varnello::VarnelloFilter(new PreparedFrameClip(vi, 1), new PreparedFrameClip(vi, 2),
                                            control, 0.12f, 2, 0, &env));
  filter->GetFrame(0, &env);  // runs the scan
  const std::vector<int> order = Frames(frames, state.range(1) != 0);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter->GetFrame(order[i++ & 4095], &env));
  }
}
BENCHMARK(BM_GetFrameThroughFilter)
    ->ArgNames({"points", "random"})
    ->ArgsProduct({{1, 1000, 100000}, {0, 1}});

void BM_GetFrameFromSourceDirectly(benchmark::State& state) {
  const VideoInfo vi = Description(100000 * kFramesPerPause + 1);
  frameserver::ScriptEnvironment env;
  PClip source(new PreparedFrameClip(vi, 1));
  const std::vector<int> order = Frames(vi.num_frames, true);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(source->GetFrame(order[i++ & 4095], &env));
  }
}
BENCHMARK(BM_GetFrameFromSourceDirectly);

}  // namespace

BENCHMARK_MAIN();
