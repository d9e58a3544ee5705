/*
 * Pulls the clip frame by frame in ascending order and gives the writer each picture, then the
 * sound that plays during it. An interrupt or error leaves before the writer is finished.
 */
#include "cli/render.h"

#include <vector>

#include "cli/interrupt.h"
#include "cli/progress.h"
#include "frameserver/frames.h"

namespace cli {

void Render(IScriptEnvironment* env, const PClip& clip, const std::string& path, Container container,
            const WriterSettings& settings, bool show_progress) {
  const VideoInfo& vi = clip->GetVideoInfo();
  std::unique_ptr<MediaWriter> writer = OpenWriter(path, container, vi, settings);
  const bool audio = vi.HasAudio() && container != Container::kY4m;
  std::vector<int16_t> samples;
  Progress progress("rendering", vi.num_frames, show_progress);
  for (int n = 0; n < vi.num_frames; ++n) {
    ThrowIfInterrupted();
    writer->WriteFrame(*clip->GetFrame(n, env).get());
    if (audio) {
      // Taken from running totals, so rounding never adds up: at 48000 Hz and 30000/1001 fps the
      // first frame gets 1601 samples and the second 1602.
      const int64_t start = vi.AudioSamplesFromFrames(n);
      const int64_t count = vi.AudioSamplesFromFrames(n + 1) - start;
      samples.resize(static_cast<size_t>(count * vi.nchannels));
      clip->GetAudio(samples.data(), start, count, env);
      writer->WriteAudio(samples.data(), count);
    }
    progress.Update(n + 1);
  }
  progress.Finish();
  writer->Finish();
}

}  // namespace cli
