/*
 * Adds the microphones' samples together at each read, without resampling or converting them, so
 * their formats must already agree. The constructor checks this once and describes the output's
 * sound from the first microphone's rate and the longest length. GetAudio then relies on that
 * check and reads each microphone into the same 16-bit buffer. Both scratch buffers are members,
 * so reads of one object must not overlap.
 */
#include "speakers/microphone_mix.h"

#include <algorithm>
#include <stdexcept>

namespace cli::speakers {
namespace {

// "" where the microphones can be mixed; otherwise what keeps them from it.
std::string MixableMicrophones(const std::vector<PClip>& microphones, const std::vector<std::string>& names) {
  if (microphones.empty()) return "no microphone";
  for (size_t i = 0; i < microphones.size(); ++i) {
    const VideoInfo& vi = microphones[i]->GetVideoInfo();
    const std::string name = i < names.size() ? names[i] : "a microphone";
    if (!vi.HasAudio()) return name + " has no sound";
    if (vi.nchannels != 1 || vi.sample_type != SAMPLE_INT16) return name + " is not read as mono 16-bit sound";
  }
  const int rate = microphones.front()->GetVideoInfo().audio_samples_per_second;
  for (size_t i = 1; i < microphones.size(); ++i) {
    const int own = microphones[i]->GetVideoInfo().audio_samples_per_second;
    if (own != rate)
      return (i < names.size() ? names[i] : std::string("a microphone")) + " is at " + std::to_string(own) + " Hz, " +
             (names.empty() ? std::string("the first") : names.front()) + " at " + std::to_string(rate) + " Hz";
  }
  return "";
}

}  // namespace

MicrophoneMix::MicrophoneMix(PClip video, std::vector<PClip> microphones, const std::vector<std::string>& names)
    : GenericVideoFilter(video), microphones_(std::move(microphones)) {
  // The check reads the member because the parameter has been moved from. It also refuses an empty
  // list, which front() below needs.
  const std::string obstacle = MixableMicrophones(microphones_, names);
  if (!obstacle.empty())
    throw std::runtime_error("the microphones cannot be mixed into the output's sound: " + obstacle);
  const VideoInfo& first = microphones_.front()->GetVideoInfo();
  vi.audio_samples_per_second = first.audio_samples_per_second;
  vi.sample_type = SAMPLE_INT16;
  vi.nchannels = 1;
  // Starting from zero drops the length of the video's own sound, so only the microphones decide
  // it.
  vi.num_audio_samples = 0;
  for (const PClip& microphone : microphones_)
    vi.num_audio_samples = std::max(vi.num_audio_samples, microphone->GetVideoInfo().num_audio_samples);
}

void MicrophoneMix::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  auto* out = static_cast<int16_t*>(buf);
  if (count <= 0) return;
  // The sum must be zeroed each time, as it still holds the previous read.
  sum_.assign(static_cast<size_t>(count), 0);
  read_.resize(static_cast<size_t>(count));
  for (const PClip& microphone : microphones_) {
    // Silent before its first sample and past its last: only the samples it has are read.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(start + count, microphone->GetVideoInfo().num_audio_samples);
    if (to <= from) continue;
    microphone->GetAudio(read_.data(), from, to - from, env);
    // With start -100 and count 400, a long microphone is read from 0 to 300 and added from
    // position 100, leaving the first 100 samples silent.
    const size_t offset = static_cast<size_t>(from - start);
    // The sum is 32-bit: eight voices at -32768 reach -262144, far beyond 16 bits.
    for (int64_t i = 0; i < to - from; ++i) sum_[offset + static_cast<size_t>(i)] += read_[static_cast<size_t>(i)];
  }
  // Where voices overlap loudly the sum is held at full scale rather than wrapped.
  for (int64_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum_[static_cast<size_t>(i)], -32768, 32767));
}

}  // namespace cli::speakers
