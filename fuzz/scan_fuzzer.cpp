// The scan and the frame selection with arbitrary control audio of every
// sample type, frame counts and tuning values, then frame and audio requests
// in an arbitrary order. The source of every frame is the same whatever the
// order, the audio is always clip1's, and every reference is given back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "frameserver/host_error.h"
#include "fuzz/byte_reader.h"
#include "fuzz/filter_messages.h"
#include "fuzz/fuzz_host.h"
#include "tests/support/observed_clip.h"

namespace {

// A control clip whose audio is the fuzzer's bytes, repeated.
class BytesClip : public testing_support::ObservedClip {
 public:
  BytesClip(const VideoInfo& vi, const uint8_t* bytes, size_t size)
      : ObservedClip(vi, 3), bytes_(bytes, bytes + size) {
    if (bytes_.empty()) bytes_.push_back(0);
  }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) override {
    const VideoInfo& vi = GetVideoInfo();
    const size_t sample = static_cast<size_t>(vi.BytesPerChannelSample()) * vi.nchannels;
    auto* out = static_cast<uint8_t*>(buf);
    size_t from = static_cast<size_t>(start) * sample % bytes_.size();
    for (size_t i = 0; i < static_cast<size_t>(count) * sample; ++i, from = (from + 1) % bytes_.size())
      out[i] = bytes_[from];
  }

 private:
  std::vector<uint8_t> bytes_;
};

[[noreturn]] void Fail(const char* what, long detail) {
  std::fprintf(stderr, "invariant broken: %s (%ld)\n", what, detail);
  std::abort();
}

constexpr int kRates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000, 30, 1};
constexpr int kSampleTypes[] = {SAMPLE_INT8, SAMPLE_INT16, SAMPLE_INT24, SAMPLE_INT32, SAMPLE_FLOAT, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ByteReader in(data, size);
  VideoInfo vi{};
  vi.width = 32, vi.height = 16, vi.pixel_type = CS_YV12, vi.nchannels = 1;
  vi.fps_numerator = static_cast<unsigned>(in.TakeInRange(1, 60));
  vi.fps_denominator = in.TakeBool() ? 1001 : 1;
  vi.audio_samples_per_second = kRates[in.TakeInRange(0, 8)];
  vi.sample_type = kSampleTypes[in.TakeInRange(0, 5)];
  vi.num_frames = in.TakeInRange(0, 3000);
  // Keep a run short: at most 200,000 samples of control audio.
  const int64_t per_frame = std::max<int64_t>(vi.AudioSamplesFromFrames(1), 1);
  vi.num_frames = static_cast<int>(std::min<int64_t>(vi.num_frames, 200000 / per_frame));
  std::vector<frameserver::NamedArgument> named;
  if (in.TakeBool())
    named.push_back({"psec", in.TakeBool() ? AVSValue(in.Take<float>()) : AVSValue(in.TakeInRange(0, 3))});
  if (in.TakeBool()) named.push_back({"plevel", AVSValue(in.Take<float>())});
  if (in.TakeBool()) named.push_back({"switchat", AVSValue(in.Take<int>() % 12)});
  const int requests = in.TakeInRange(0, 64);
  std::vector<int> order;
  for (int i = 0; i < requests; ++i) {
    const int pick = in.TakeInRange(0, 9);
    // Mostly frames of the clip, some outside it, some audio requests (-1000).
    order.push_back(pick == 0   ? -1000
                    : pick == 1 ? in.Take<int16_t>()
                                : in.TakeInRange(0, std::max(vi.num_frames - 1, 0)));
  }

  VideoInfo audio_vi = vi;
  audio_vi.sample_type = SAMPLE_INT16;
  auto* clip1 = new testing_support::ObservedClip(audio_vi, 1);
  clip1->set_frame_levels(std::vector<int>(static_cast<size_t>(vi.num_frames), 40));
  auto* clip2 = new testing_support::ObservedClip(audio_vi, 2);
  auto* control = new BytesClip(vi, in.rest(), in.rest_size());
  PClip p1(clip1), p2(clip2), pc(control);
  frameserver::ScriptEnvironment& env = fuzzing::Host();
  {
    PClip in_order, reordered;
    try {
      in_order = env.Invoke("Varnello", {p1, p2, pc}, named).AsClip();
      reordered = env.Invoke("Varnello", {p1, p2, pc}, named).AsClip();
    } catch (const frameserver::HostError& e) {
      if (!fuzzing::IsExpectedError(e.what())) Fail(e.what(), 0);
      return 0;
    }
    std::vector<int> sources;
    for (int n = 0; n < vi.num_frames; ++n) sources.push_back(in_order->GetFrame(n, &env)->tag().source);
    const int points = static_cast<int>(std::count_if(sources.begin(), sources.end(), [&, last = 1](int s) mutable {
      const bool change = s != last;
      last = s;
      return change;
    }));
    int16_t got[64], want[64];
    for (int n : order) {
      if (n == -1000) {
        reordered->GetAudio(got, 100, 64, &env);
        p1->GetAudio(want, 100, 64, &env);
        if (std::memcmp(got, want, sizeof got) != 0) Fail("audio is not clip1's", 0);
        continue;
      }
      const PVideoFrame frame = reordered->GetFrame(n, &env);
      if (frame->tag().number != n) Fail("frame number", n);
      // Before frame 0 no point lies below; past the end, all of them do.
      const int expected = n < 0 ? 1 : n < vi.num_frames ? sources[static_cast<size_t>(n)] : (points % 2 ? 2 : 1);
      if (frame->tag().source != expected) Fail("source depends on request order", n);
    }
  }
  if (clip1->references() != 1 || clip2->references() != 1 || control->references() != 1)
    Fail("references left behind", 0);
  return 0;
}
