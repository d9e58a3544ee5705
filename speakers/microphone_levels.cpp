#include "speakers/microphone_levels.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "speakers/speaker_plan.h"

namespace cli::speakers {
namespace {

// Where output frame n's samples start, at `rate`.
int64_t FrameStart(int64_t n, int64_t rate, int64_t fps_num, int64_t fps_den) {
  return static_cast<int64_t>(static_cast<__int128>(n) * rate * fps_den / fps_num);
}

}  // namespace

std::vector<float> FrameLevels(IClip& sound, int frames, int64_t fps_num, int64_t fps_den, SoundCover cover,
                               IScriptEnvironment* env, std::atomic<int64_t>* done) {
  const VideoInfo& vi = sound.GetVideoInfo();
  if (vi.nchannels != 1 || vi.sample_type != SAMPLE_INT16)
    throw std::logic_error("a microphone's levels are read from mono 16-bit sound");
  const int64_t rate = vi.audio_samples_per_second;
  std::vector<float> levels(static_cast<size_t>(std::max(frames, 0)), kNoSoundDb);
  // About a second of frames a read: few calls, little memory.
  const int block_frames = static_cast<int>(std::max<int64_t>(1, fps_num / std::max<int64_t>(fps_den, 1)));
  std::vector<int16_t> samples;
  for (int first = 0; first < frames; first += block_frames) {
    const int last = std::min(frames, first + block_frames);  // exclusive
    const int64_t from = FrameStart(first, rate, fps_num, fps_den), to = FrameStart(last, rate, fps_num, fps_den);
    // Blocks wholly outside the file's sound are not read.
    if (to > cover.from && from < cover.to) {
      samples.resize(static_cast<size_t>(to - from));
      sound.GetAudio(samples.data(), from, to - from, env);
      for (int n = first; n < last; ++n) {
        const int64_t begin = std::max(FrameStart(n, rate, fps_num, fps_den), cover.from);
        const int64_t end = std::min(FrameStart(n + 1, rate, fps_num, fps_den), cover.to);
        if (end <= begin) continue;
        // In integers, exact as the doubles were (a frame's sum stays far
        // below 2^53), and a few samples to an instruction.
        int64_t sum = 0;
        const int16_t* values = samples.data() + (begin - from);
        for (int64_t i = 0; i < end - begin; ++i) sum += int32_t{values[i]} * values[i];
        const double rms = std::sqrt(static_cast<double>(sum) / static_cast<double>(end - begin)) / 32768.0;
        if (rms > 0) levels[static_cast<size_t>(n)] = static_cast<float>(20 * std::log10(rms));
      }
    }
    if (done) *done += last - first;
  }
  return levels;
}

}  // namespace cli::speakers
