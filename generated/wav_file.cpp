/*
 * Writes a 44-byte header followed by the samples, fetched from the clip in blocks of at most one
 * second so that memory use does not grow with the length.
 */
#include "generated/wav_file.h"

#include <fstream>
#include <vector>

#include "frameserver/host_error.h"

namespace generated {

void WriteWav(const std::string& path, IClip& clip, int64_t samples) {
  const VideoInfo& vi = clip.GetVideoInfo();
  // Checked before the file is opened, so a refused clip leaves an existing file untouched.
  if (vi.sample_type != SAMPLE_INT16) throw frameserver::HostError(path + ": only 16-bit audio is written");
  const int rate = vi.audio_samples_per_second, channels = vi.nchannels;
  const auto bytes = static_cast<uint32_t>(samples * channels * 2);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // The 36 counts the header bytes after this size field.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1);
  u16(static_cast<uint16_t>(channels)), u32(static_cast<uint32_t>(rate)),
      u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2)), u16(16), out.write("data", 4), u32(bytes);
  std::vector<int16_t> block(static_cast<size_t>(rate) * channels);
  for (int64_t at = 0; at < samples; at += rate) {
    // The last block may be short: 100000 samples at 48000 Hz are read as 48000, 48000 and 4000.
    const int64_t count = std::min<int64_t>(rate, samples - at);
    clip.GetAudio(block.data(), at, count, nullptr);
    out.write(reinterpret_cast<const char*>(block.data()), count * channels * 2);
  }
  if (!out) throw frameserver::HostError(path + ": cannot be written");
}

}  // namespace generated
