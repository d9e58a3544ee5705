// A video frame rate far below one frame per second puts millions of
// samples into every frame's audio: the writer's work must stay linear in
// them. That work is counted, not timed: the bytes moved by memmove, which
// a buffer of pending sound erased from its front once per audio frame
// (the quadratic writer this test was written against) spends on moving
// the rest of the frame's samples down, some 23 kB for every sample here,
// and a linear writer spends a few bytes a sample on. This program is a
// process of its own: its memmove, below, counts every call made through
// the process's memmove (ours, the C++ library's and libav's).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/pattern_clip.h"
#include "frameserver/audio_dub_clip.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "output/output_file.h"
#include "output/render.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VARNELLO_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNELLO_SANITIZED_BUILD 1
#endif

namespace {

std::atomic<int64_t> g_moved_bytes{0};

}  // namespace

// A sanitizer's runtime has its own memmove, which checks every call: left to it there.
#ifndef VARNELLO_SANITIZED_BUILD
constexpr bool kCounting = true;

// The process's memmove: counts, then copies as memmove does (overlapping
// ranges included). A plain loop, which the compiler must not turn back
// into a call of memmove.
extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memmove(void* to, const void* from,
                                                                                      size_t bytes) noexcept {
  g_moved_bytes.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
  } else if (d > s) {
    for (size_t i = bytes; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return to;
}
#else
constexpr bool kCounting = false;
#endif

namespace {

TEST(LowFrameRate, RenderOfThousandSecondFramesStaysLinear) {
  // 3,000 s of 48 kHz sound in three frames of 1,000 s: 48 million samples each.
  constexpr int64_t kSamples = int64_t{3000} * 48000;
  const VideoInfo vi =
      generated::WithAudio(generated::VideoDescription(64, 48, 1, 1000, 3), 48000, SAMPLE_INT16, 1);
  ASSERT_EQ(vi.num_audio_samples, kSamples);
  frameserver::ScriptEnvironment env;
  PClip clip(new frameserver::AudioDubClip(new cli::app::PatternClip(vi, "1", 0x3b6fb6, 1),
                                           new generated::SyntheticClip(vi, 1)));
  cli::output::WriterSettings settings;
  settings.video_codec = "ffv1";
  settings.audio_codec = "pcm";
  const int64_t moved_before = g_moved_bytes.load();
  const auto start = std::chrono::steady_clock::now();
  cli::output::OutputFile("/dev/null", {}).Write([&](cli::output::OutputStream& out) {
    cli::output::Render(&env, clip, out, cli::output::Container::kMatroska, settings, false);
  });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const int64_t moved = g_moved_bytes.load() - moved_before;
  std::printf("rendered 3,000 s of sound at 1/1000 fps in %.2f s, %.2f bytes moved per sample\n", took.count(),
              static_cast<double>(moved) / static_cast<double>(kSamples));
  if (!kCounting) GTEST_SKIP() << "memmove is the sanitizer's here: the work is not counted";
  // Linear: each sample's 32-bit value moved a few times at most, whatever
  // the samples per frame.
  EXPECT_LE(moved, 16 * kSamples);
}

}  // namespace
