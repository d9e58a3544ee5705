/*
 * Mixes every channel in doubles in one interleaved buffer and turns it into 16-bit samples once,
 * at the end. For each channel, the speech layers are rendered one by one, scaled and added, and
 * then noise goes on top. Clamping happens in SampleOf alone, so layers may pass full scale on the
 * way as long as their sum does not.
 */
#include "tests/support/speech_channels_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "frameserver/host_environment.h"
#include "tests/support/wav_writing.h"

namespace testing_support {
namespace {

constexpr int kRate = 48000;

// Uniform noise in [-1, 1] from a sample number and a channel.
double Noise(int64_t sample, size_t channel) {
  // Sample times 8 plus channel gives each of up to eight channels its own seed, and the same file
  // on every run.
  uint64_t x = (static_cast<uint64_t>(sample) * 8 + channel + 1) * 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  // The low 24 bits span 0 to 16777215, which the division maps to 0 to 2.
  return static_cast<double>(x & 0xFFFFFF) / 8388607.5 - 1.0;
}

// The speech of `segments` at full level, as floats, `count` samples.
std::vector<float> SpeechOf(const std::vector<generated::Segment>& segments, int64_t count) {
  VideoInfo vi{};
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.num_frames = static_cast<int>(count / (kRate / 25) + 1);
  vi.audio_samples_per_second = kRate;
  vi.sample_type = SAMPLE_FLOAT;
  vi.nchannels = 1;
  vi.num_audio_samples = count;
  generated::ToneBurstClip clip(vi, segments);
  std::vector<float> samples(static_cast<size_t>(count));
  frameserver::ScriptEnvironment env;
  clip.GetAudio(samples.data(), 0, count, &env);
  return samples;
}

}  // namespace

void WriteSpeechChannelsWav(const std::string& path, const std::vector<ChannelSound>& channels, double seconds) {
  const auto count = static_cast<int64_t>(std::llround(seconds * kRate));
  const size_t width = channels.size();
  std::vector<double> mixed(static_cast<size_t>(count) * width, 0);
  for (size_t c = 0; c < width; ++c) {
    for (const SpeechLayer& layer : channels[c].speech) {
      const double gain = std::pow(10.0, layer.gain_db / 20);
      const std::vector<float> speech = SpeechOf(layer.segments, count);
      for (int64_t i = 0; i < count; ++i)
        mixed[static_cast<size_t>(i) * width + c] += gain * speech[static_cast<size_t>(i)];
    }
    // Uniform noise of peak a has mean amplitude a / 2.
    const double noise = 2 * std::pow(10.0, channels[c].noise_dbfs / 20);
    // A level of -inf makes the factor 0; -40 dBFS makes it 0.02.
    for (int64_t i = 0; i < count; ++i) mixed[static_cast<size_t>(i) * width + c] += noise * Noise(i, c);
  }
  std::vector<int16_t> samples(mixed.size());
  std::transform(mixed.begin(), mixed.end(), samples.begin(), SampleOf);
  WriteWav16(path, kRate, static_cast<int>(width), samples);
}

}  // namespace testing_support
