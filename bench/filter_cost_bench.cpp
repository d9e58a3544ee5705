// What the filter itself costs.
//
// GetFrame through the filter against asking the source directly, with 1,
// 1,000 and 100,000 switch points, in order and at random: once with a
// source that only hands out a frame it holds (the filter's own overhead in
// nanoseconds) and once with one that delivers a new 1920x1080 YV12 frame,
// as a decoder does. And the scan of a one-hour control clip held in memory
// against a plain copy of the same audio bytes, window by window.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "filter/varnello_filter.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"

namespace {

VideoInfo Description(int frames, int audio_rate) {
  return generated::WithAudio(generated::VideoDescription(1920, 1080, 25, 1, frames), audio_rate, SAMPLE_INT16, 1);
}

// Hands out one frame it holds: the source costs only a reference count.
class HeldFrameClip : public generated::SyntheticClip {
 public:
  HeldFrameClip(const VideoInfo& vi, int source) : SyntheticClip(vi, source) { hand_out_one_frame(); }
};

// Delivers every frame as a new picture copied from a decoded one.
class DeliveringClip : public generated::SyntheticClip {
 public:
  DeliveringClip(const VideoInfo& vi, int source) : SyntheticClip(vi, source), decoded_(VideoFrame::New(vi, {})) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment*) override {
    PVideoFrame frame = VideoFrame::New(GetVideoInfo(), {0, n});
    for (int p = 0; p < frame->plane_count(); ++p)
      std::memcpy(frame->data(p), decoded_->data(p),
                  static_cast<size_t>(frame->layout(p).pitch) * frame->layout(p).height);
    return frame;
  }

 private:
  PVideoFrame decoded_;
};

// Audio held in memory, served by copying.
class MemoryAudioClip : public generated::SyntheticClip {
 public:
  MemoryAudioClip(const VideoInfo& vi, std::vector<int16_t> samples)
      : SyntheticClip(vi, 3), samples_(std::move(samples)) {}
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) override {
    std::memcpy(buf, samples_.data() + start, static_cast<size_t>(count) * sizeof(int16_t));
  }

 private:
  std::vector<int16_t> samples_;
};

constexpr int kFramesPerPause = 4;  // a loud frame, then three quiet ones

// 4096 frame numbers: in order, or spread at random over the clip.
std::vector<int> Frames(int frames, bool random_access) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, frames - 1);
  std::vector<int> order(4096);
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = random_access ? pick(random) : static_cast<int>(i % static_cast<size_t>(frames));
  return order;
}

template <typename Source>
void GetFrames(benchmark::State& state, bool through_filter) {
  const int points = static_cast<int>(state.range(0));
  const int frames = points * kFramesPerPause + 1;
  const VideoInfo vi = Description(frames, 100);  // 4 samples a frame keep the setup short
  frameserver::ScriptEnvironment env;
  PClip clip(new Source(vi, 1));
  if (through_filter) {
    auto* control = new generated::SyntheticClip(vi, 3);
    std::vector<int> levels(static_cast<size_t>(frames), 0);
    for (int n = 1; n < frames; n += kFramesPerPause) levels[static_cast<size_t>(n)] = 100;
    control->set_frame_levels(levels);
    // psec 0.12 at 25 fps: a pause of 2 frames, so every 3 quiet frames switch.
    clip = new varnello::VarnelloFilter(clip, new Source(vi, 2), control, 0.12f, 2, 0, &env);
    clip->GetFrame(0, &env);  // runs the scan
  }
  const std::vector<int> order = Frames(frames, state.range(1) != 0);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(clip->GetFrame(order[i++ & 4095], &env));
}

void BM_HeldFrame_Filter(benchmark::State& state) { GetFrames<HeldFrameClip>(state, true); }
void BM_HeldFrame_Direct(benchmark::State& state) { GetFrames<HeldFrameClip>(state, false); }
void BM_Delivered1080p_Filter(benchmark::State& state) { GetFrames<DeliveringClip>(state, true); }
void BM_Delivered1080p_Direct(benchmark::State& state) { GetFrames<DeliveringClip>(state, false); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"points", "random"})->ArgsProduct({{1, 1000, 100000}, {0, 1}});
}
BENCHMARK(BM_HeldFrame_Filter)->Apply(Sizes);
BENCHMARK(BM_HeldFrame_Direct)->Apply(Sizes);
BENCHMARK(BM_Delivered1080p_Filter)->Apply(Sizes);
BENCHMARK(BM_Delivered1080p_Direct)->Apply(Sizes);

// One hour of speech at 48 kHz, 16-bit mono, made once.
const std::vector<int16_t>& HourOfSpeech() {
  static const std::vector<int16_t> samples = [] {
    const VideoInfo vi = Description(25 * 3600, 48000);
    std::vector<generated::Segment> segments;
    for (int i = 0; i < 400; ++i) segments.insert(segments.end(), {{6.0, true}, {3.0, false}});
    generated::ToneBurstClip speech(vi, segments);
    std::vector<int16_t> out(static_cast<size_t>(vi.num_audio_samples));
    speech.GetAudio(out.data(), 0, vi.num_audio_samples, nullptr);
    return out;
  }();
  return samples;
}

void BM_ScanOneHour(benchmark::State& state) {
  const VideoInfo vi = Description(25 * 3600, 48000);
  frameserver::ScriptEnvironment env;
  PClip control(new MemoryAudioClip(vi, HourOfSpeech()));
  PClip clip1(new HeldFrameClip(vi, 1)), clip2(new HeldFrameClip(vi, 2));
  for (auto _ : state) {
    PClip filter(new varnello::VarnelloFilter(clip1, clip2, control, 2.0f, 2, 5, &env));
    filter->GetFrame(0, &env);
  }
}
BENCHMARK(BM_ScanOneHour)->Unit(benchmark::kMillisecond);

void BM_CopyOneHour(benchmark::State& state) {
  const VideoInfo vi = Description(25 * 3600, 48000);
  frameserver::ScriptEnvironment env;
  PClip control(new MemoryAudioClip(vi, HourOfSpeech()));
  const int64_t window = vi.AudioSamplesFromFrames(1);
  std::vector<int16_t> buffer(static_cast<size_t>(window));
  for (auto _ : state) {
    for (int i = 1; i < vi.num_frames; ++i) control->GetAudio(buffer.data(), vi.AudioSamplesFromFrames(i), window, &env);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_CopyOneHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
