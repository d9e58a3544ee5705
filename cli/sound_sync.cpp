#include "cli/sound_sync.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "cli/interrupt.h"

namespace cli {
namespace {

constexpr int kEnvelopeRate = 1000;      // envelope values a second
constexpr double kLeastShared = 10.0;    // seconds two recordings must share, or half the shorter
constexpr int64_t kHighPassSeconds = 1;  // the envelope's slower changes are left out
constexpr double kElsewhere = 1.0;       // seconds from the best within which others do not count
constexpr double kLeastScore = 0.5;      // a match below this is no match
constexpr double kLeastLead = 1.25;      // ... nor one less than this many times the best elsewhere

struct TxDeleter {
  void operator()(AVTXContext* context) const { av_tx_uninit(&context); }
};
struct AvFree {
  void operator()(void* memory) const { av_free(memory); }
};
template <typename T>
using AvArray = std::unique_ptr<T[], AvFree>;

template <typename T>
AvArray<T> Allocate(size_t count) {
  AvArray<T> array(static_cast<T*>(av_calloc(count, sizeof(T))));
  if (!array) throw std::bad_alloc();
  return array;
}

// A transform of `size` samples: forward real to complex, or back.
struct Transform {
  Transform(int size, bool inverse) {
    AVTXContext* context = nullptr;
    const float scale = inverse ? 1.0f / static_cast<float>(size) : 1.0f;
    if (av_tx_init(&context, &run, AV_TX_FLOAT_RDFT, inverse ? 1 : 0, size, &scale, 0) < 0)
      throw std::runtime_error("the sound cannot be matched: no transform of this size");
    this->context.reset(context);
  }
  std::unique_ptr<AVTXContext, TxDeleter> context;
  av_tx_fn run = nullptr;
};

// Sums of squares of every prefix, for the energy of any stretch.
std::vector<double> PrefixEnergy(const std::vector<float>& signal) {
  std::vector<double> sums(signal.size() + 1, 0);
  for (size_t i = 0; i < signal.size(); ++i) sums[i + 1] = sums[i] + static_cast<double>(signal[i]) * signal[i];
  return sums;
}

// The envelope less its mean over the surrounding `window` values: what
// is left are the onsets and ends of sounds, which place a recording far
// more sharply than long stretches of talk or quiet do.
std::vector<float> HighPassed(const std::vector<float>& signal, int64_t window) {
  const int64_t n = static_cast<int64_t>(signal.size());
  std::vector<double> sums(signal.size() + 1, 0);
  for (int64_t i = 0; i < n; ++i) sums[static_cast<size_t>(i + 1)] = sums[static_cast<size_t>(i)] + signal[static_cast<size_t>(i)];
  std::vector<float> out(signal.size());
  for (int64_t i = 0; i < n; ++i) {
    const int64_t first = std::max<int64_t>(0, i - window / 2), last = std::min(n, i + window / 2 + 1);
    const double mean = (sums[static_cast<size_t>(last)] - sums[static_cast<size_t>(first)]) / static_cast<double>(last - first);
    out[static_cast<size_t>(i)] = static_cast<float>(signal[static_cast<size_t>(i)] - mean);
  }
  return out;
}

}  // namespace

std::vector<float> SoundEnvelope(IClip& sound, IScriptEnvironment* env) {
  const VideoInfo& vi = sound.GetVideoInfo();
  if (!vi.HasAudio() || vi.nchannels != 1 || vi.sample_type != SAMPLE_INT16) return {};
  const int64_t rate = vi.audio_samples_per_second;
  const int64_t values = vi.num_audio_samples * kEnvelopeRate / rate;
  std::vector<float> envelope(static_cast<size_t>(values));
  std::vector<int16_t> block(static_cast<size_t>(rate));
  for (int64_t value = 0, block_start = 0; value < values;) {
    ThrowIfInterrupted();
    // A second at a time; each value takes the samples of its millisecond.
    const int64_t block_values = std::min<int64_t>(kEnvelopeRate, values - value);
    const int64_t block_end = (value + block_values) * rate / kEnvelopeRate;
    block.resize(static_cast<size_t>(block_end - block_start));
    sound.GetAudio(block.data(), block_start, block_end - block_start, env);
    for (int64_t v = value; v < value + block_values; ++v) {
      const int64_t first = v * rate / kEnvelopeRate - block_start, last = (v + 1) * rate / kEnvelopeRate - block_start;
      int64_t sum = 0;
      for (int64_t s = first; s < last; ++s) sum += std::abs(static_cast<int>(block[static_cast<size_t>(s)]));
      envelope[static_cast<size_t>(v)] = last > first ? static_cast<float>(sum) / static_cast<float>(last - first) : 0;
    }
    value += block_values;
    block_start = block_end;
  }
  return envelope;
}

SoundMatch MatchEnvelopes(const std::vector<float>& reference_in, const std::vector<float>& other_in) {
  const int64_t window = kHighPassSeconds * kEnvelopeRate;
  const std::vector<float> a = HighPassed(reference_in, window), b = HighPassed(other_in, window);
  const int64_t na = static_cast<int64_t>(a.size()), nb = static_cast<int64_t>(b.size());
  SoundMatch match;
  if (na == 0 || nb == 0) return match;
  int size = 2;
  while (size < na + nb) size *= 2;

  // c[lag] = sum over i of a[i + lag] * b[i], from the spectra: A times B's conjugate.
  Transform forward(size, false), inverse(size, true);
  const size_t bins = static_cast<size_t>(size) / 2 + 1;
  AvArray<float> signal = Allocate<float>(static_cast<size_t>(size));
  AvArray<AVComplexFloat> spectrum_a = Allocate<AVComplexFloat>(bins), spectrum_b = Allocate<AVComplexFloat>(bins);
  std::copy(a.begin(), a.end(), signal.get());
  forward.run(forward.context.get(), spectrum_a.get(), signal.get(), sizeof(float));
  std::fill(signal.get(), signal.get() + size, 0.0f);
  std::copy(b.begin(), b.end(), signal.get());
  forward.run(forward.context.get(), spectrum_b.get(), signal.get(), sizeof(float));
  for (size_t k = 0; k < bins; ++k) {
    const AVComplexFloat x = spectrum_a[k], y = spectrum_b[k];
    spectrum_a[k] = AVComplexFloat{x.re * y.re + x.im * y.im, x.im * y.re - x.re * y.im};
  }
  inverse.run(inverse.context.get(), signal.get(), spectrum_a.get(), sizeof(AVComplexFloat));

  // Each lag's correlation over the energy of the stretch both share there.
  const std::vector<double> energy_a = PrefixEnergy(a), energy_b = PrefixEnergy(b);
  const int64_t least = std::min<int64_t>(static_cast<int64_t>(kLeastShared * kEnvelopeRate), std::min(na, nb) / 2);
  std::vector<std::pair<int64_t, double>> scores;
  for (int64_t lag = -(nb - 1); lag < na; ++lag) {
    const int64_t b_first = std::max<int64_t>(0, -lag), b_last = std::min(nb, na - lag);
    if (b_last - b_first < std::max<int64_t>(least, 1)) continue;
    const double ea = energy_a[static_cast<size_t>(b_last + lag)] - energy_a[static_cast<size_t>(b_first + lag)];
    const double eb = energy_b[static_cast<size_t>(b_last)] - energy_b[static_cast<size_t>(b_first)];
    if (ea <= 0 || eb <= 0) continue;
    const double c = signal[static_cast<size_t>(lag >= 0 ? lag : size + lag)];
    // A short shared stretch matches by chance more easily than a long one:
    // the score is scaled by the share of the shorter recording it covers.
    const double shared = static_cast<double>(b_last - b_first) / static_cast<double>(std::min(na, nb));
    scores.push_back({lag, c / std::sqrt(ea * eb) * std::sqrt(shared)});
  }
  if (scores.empty()) return match;
  const auto best = std::max_element(scores.begin(), scores.end(),
                                     [](const auto& x, const auto& y) { return x.second < y.second; });
  match.offset = static_cast<double>(best->first) / kEnvelopeRate;
  match.score = best->second;
  const int64_t apart = static_cast<int64_t>(kElsewhere * kEnvelopeRate);
  for (const auto& [lag, score] : scores)
    if (std::llabs(lag - best->first) > apart && score > match.next_score) {
      match.next_score = score;
      match.next_offset = static_cast<double>(lag) / kEnvelopeRate;
    }
  return match;
}

bool StandsOut(const SoundMatch& match) {
  return match.score >= kLeastScore && match.score >= kLeastLead * std::max(match.next_score, 0.0);
}

}  // namespace cli
