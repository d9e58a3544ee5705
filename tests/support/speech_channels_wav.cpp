#include "tests/support/speech_channels_wav.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "frameserver/host_environment.h"

namespace testing_support {
namespace {

constexpr int kRate = 48000;

void Put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Uniform noise in [-1, 1] from a sample number and a channel.
double Noise(int64_t sample, size_t channel) {
  uint64_t x = (static_cast<uint64_t>(sample) * 8 + channel + 1) * 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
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
    for (int64_t i = 0; i < count; ++i) mixed[static_cast<size_t>(i) * width + c] += noise * Noise(i, c);
  }
  std::ofstream out(path, std::ios::binary);
  const uint32_t data_bytes = static_cast<uint32_t>(mixed.size() * 2);
  out.write("RIFF", 4);
  Put(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, static_cast<uint32_t>(width), 2);
  Put(out, kRate, 4);
  Put(out, static_cast<uint32_t>(kRate * 2 * width), 4);
  Put(out, static_cast<uint32_t>(2 * width), 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, data_bytes, 4);
  for (double value : mixed) {
    const auto s = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, value)) * 32767));
    Put(out, static_cast<uint16_t>(s), 2);
  }
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace testing_support
