// A video frame rate far below one frame per second puts millions of
// samples into every frame's audio: the writer's work must stay linear in
// them. The bound is the test's CTest timeout; the time taken is printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "frameserver/audio_dub_clip.h"
#include "frameserver/host_environment.h"
#include "app/pattern_clip.h"
#include "generated/synthetic_clip.h"
#include "output/output_file.h"
#include "output/render.h"

namespace {

TEST(LowFrameRate, RenderOfThousandSecondFramesStaysLinear) {
  // 3,000 s of 48 kHz sound in three frames of 1,000 s: 48 million samples each.
  const VideoInfo vi =
      generated::WithAudio(generated::VideoDescription(64, 48, 1, 1000, 3), 48000, SAMPLE_INT16, 1);
  frameserver::ScriptEnvironment env;
  PClip clip(
      new frameserver::AudioDubClip(new cli::PatternClip(vi, "1", 0x3b6fb6, 1), new generated::SyntheticClip(vi, 1)));
  cli::WriterSettings settings;
  settings.video_codec = "ffv1";
  settings.audio_codec = "pcm";
  const auto start = std::chrono::steady_clock::now();
  cli::OutputFile("/dev/null", {}).Write([&](cli::OutputStream& out) {
    cli::Render(&env, clip, out, cli::Container::kMatroska, settings, false);
  });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("rendered 3,000 s of sound at 1/1000 fps in %.2f s\n", took.count());
}

}  // namespace
