#include "timeline/sound_sync.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>

#include "common/interrupt.h"
#include "libav/libav_handles.h"

namespace cli::timeline {
namespace {

constexpr int kEnvelopeRate = 1000;      // envelope values a second
constexpr double kLeastShared = 10.0;    // seconds two recordings must share, or half the shorter
constexpr int64_t kHighPassSeconds = 1;  // the envelope's slower changes are left out
constexpr int64_t kSmoothing = 10;       // values the envelope is averaged over before matching
constexpr int64_t kLargestTransform = 1 << 18;  // points of the coarse transform, at most
constexpr int64_t kLeastCoarseFactor = 10;      // the coarse step: 10 ms or more
constexpr double kElsewhere = 1.0;       // seconds from the best within which others do not count
constexpr double kLeastScore = 0.5;      // a match below this is no match
constexpr double kLeastLead = 1.5;       // ... nor one less than this many times the best elsewhere

template <typename T>
libav::AvArray<T> Allocate(size_t count) {
  libav::AvArray<T> array(static_cast<T*>(av_calloc(count, sizeof(T))));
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
  libav::TransformPtr context;
  av_tx_fn run = nullptr;
};

// The mean of the `window` values around each. A millisecond's mean
// magnitude still follows the waveform of a low voice (a 180 Hz tone
// rectified ripples at 360 Hz): that ripple would match itself a period
// away as well as where the recordings truly meet, and decide between the
// two by chance. Averaged over 10 ms it is gone, and the onsets and ends
// of sounds, which place a recording, remain.
std::vector<float> Smoothed(const std::vector<float>& signal, int64_t window) {
  const int64_t n = static_cast<int64_t>(signal.size());
  std::vector<double> sums(signal.size() + 1, 0);
  for (int64_t i = 0; i < n; ++i) sums[static_cast<size_t>(i + 1)] = sums[static_cast<size_t>(i)] + signal[static_cast<size_t>(i)];
  std::vector<float> out(signal.size());
  for (int64_t i = 0; i < n; ++i) {
    const int64_t first = std::max<int64_t>(0, i - window / 2), last = std::min(n, first + window);
    out[static_cast<size_t>(i)] =
        static_cast<float>((sums[static_cast<size_t>(last)] - sums[static_cast<size_t>(first)]) / static_cast<double>(last - first));
  }
  return out;
}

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

std::vector<float> SoundEnvelope(IClip& sound, IScriptEnvironment* env, double most_seconds) {
  const VideoInfo& vi = sound.GetVideoInfo();
  if (!vi.HasAudio() || vi.nchannels != 1 || vi.sample_type != SAMPLE_INT16) return {};
  const int64_t rate = vi.audio_samples_per_second;
  int64_t values = vi.num_audio_samples * kEnvelopeRate / rate;
  if (most_seconds > 0) values = std::min(values, static_cast<int64_t>(most_seconds * kEnvelopeRate));
  std::vector<float> envelope(static_cast<size_t>(values));
  std::vector<int16_t> block(static_cast<size_t>(rate));
  for (int64_t value = 0, block_start = 0; value < values;) {
    common::ThrowIfInterrupted();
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

namespace {

// Scores of every lag: the correlation of a[i + lag] with b[i] over the
// energy of the stretch both share there, scaled by the share of the
// shorter signal it covers (a short stretch matches by chance more easily).
class LagScores {
 public:
  LagScores(const std::vector<float>& a, const std::vector<float>& b, int64_t least_shared)
      : na_(static_cast<int64_t>(a.size())), nb_(static_cast<int64_t>(b.size())), least_(std::max<int64_t>(least_shared, 1)),
        energy_a_(PrefixEnergy(a)), energy_b_(PrefixEnergy(b)) {}

  int64_t first_lag() const { return -(nb_ - 1); }
  int64_t end_lag() const { return na_; }

  // The score from the correlation at `lag`; NaN where too little is shared.
  double Score(int64_t lag, double correlation) const {
    const int64_t b_first = std::max<int64_t>(0, -lag), b_last = std::min(nb_, na_ - lag);
    if (b_last - b_first < least_) return std::nan("");
    const double ea = energy_a_[static_cast<size_t>(b_last + lag)] - energy_a_[static_cast<size_t>(b_first + lag)];
    const double eb = energy_b_[static_cast<size_t>(b_last)] - energy_b_[static_cast<size_t>(b_first)];
    if (ea <= 0 || eb <= 0) return std::nan("");
    const double shared = static_cast<double>(b_last - b_first) / static_cast<double>(std::min(na_, nb_));
    return correlation / std::sqrt(ea * eb) * std::sqrt(shared);
  }

 private:
  int64_t na_, nb_, least_;
  std::vector<double> energy_a_, energy_b_;
};

// The correlation of every lag at once, from the spectra: A times B's
// conjugate. Lag L is at [L], negative ones at [size + L].
libav::AvArray<float> CorrelateBySpectra(const std::vector<float>& a, const std::vector<float>& b, int size) {
  Transform forward(size, false), inverse(size, true);
  const size_t bins = static_cast<size_t>(size) / 2 + 1;
  libav::AvArray<float> signal = Allocate<float>(static_cast<size_t>(size));
  libav::AvArray<AVComplexFloat> spectrum_a = Allocate<AVComplexFloat>(bins),
                                 spectrum_b = Allocate<AVComplexFloat>(bins);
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
  return signal;
}

// The mean of each run of `factor` values.
std::vector<float> Coarser(const std::vector<float>& signal, int64_t factor) {
  std::vector<float> out(signal.size() / static_cast<size_t>(factor));
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0;
    for (int64_t k = 0; k < factor; ++k) sum += signal[i * static_cast<size_t>(factor) + static_cast<size_t>(k)];
    out[i] = static_cast<float>(sum / static_cast<double>(factor));
  }
  return out;
}

}  // namespace

SoundMatch MatchEnvelopes(const std::vector<float>& reference_in, const std::vector<float>& other_in,
                          std::optional<double> near) {
  const int64_t window = kHighPassSeconds * kEnvelopeRate;
  const std::vector<float> a = HighPassed(Smoothed(reference_in, kSmoothing), window),
                           b = HighPassed(Smoothed(other_in, kSmoothing), window);
  const int64_t na = static_cast<int64_t>(a.size()), nb = static_cast<int64_t>(b.size());
  SoundMatch match;
  const int64_t least = std::min<int64_t>(static_cast<int64_t>(kLeastShared * kEnvelopeRate), std::min(na, nb) / 2);

  // Every lag at a coarse step, through one transform that libavutil does
  // fast (its real transforms beyond 2^18 points are slow)...
  const int64_t factor = std::max<int64_t>(kLeastCoarseFactor, (na + nb + kLargestTransform - 1) / kLargestTransform);
  const std::vector<float> coarse_a = Coarser(a, factor), coarse_b = Coarser(b, factor);
  const int64_t ca = static_cast<int64_t>(coarse_a.size()), cb = static_cast<int64_t>(coarse_b.size());
  if (ca == 0 || cb == 0) return match;
  int size = 2;
  while (size < ca + cb) size *= 2;
  const libav::AvArray<float> correlation = CorrelateBySpectra(coarse_a, coarse_b, size);
  const LagScores coarse(coarse_a, coarse_b, least / factor);
  std::vector<std::pair<int64_t, double>> scores;
  for (int64_t lag = coarse.first_lag(); lag < coarse.end_lag(); ++lag) {
    if (near && std::fabs(static_cast<double>(lag * factor) / kEnvelopeRate - *near) > kStampedSearch) continue;
    const double score = coarse.Score(lag, correlation[static_cast<size_t>(lag >= 0 ? lag : size + lag)]);
    if (!std::isnan(score)) scores.push_back({lag, score});
  }
  if (scores.empty()) return match;
  const auto best = std::max_element(scores.begin(), scores.end(),
                                     [](const auto& x, const auto& y) { return x.second < y.second; });
  const int64_t apart = static_cast<int64_t>(kElsewhere * kEnvelopeRate) / factor;
  std::optional<int64_t> next_lag;  // the best coarse lag more than a second from it
  double next_coarse = 0;
  for (const auto& [lag, score] : scores)
    if (std::llabs(lag - best->first) > apart && score > next_coarse) {
      next_coarse = score;
      next_lag = lag;
    }

  // ... then each millisecond around it, directly, and the same around the
  // runner-up, so that the two scores are measured alike.
  const LagScores fine(a, b, least);
  auto refine = [&](int64_t coarse_lag) {
    std::pair<double, double> found{0, -1};  // offset, score
    for (int64_t lag = (coarse_lag - 2) * factor; lag <= (coarse_lag + 2) * factor; ++lag) {
      const int64_t b_first = std::max<int64_t>(0, -lag), b_last = std::min(nb, na - lag);
      double sum = 0;
      for (int64_t i = b_first; i < b_last; ++i)
        sum += static_cast<double>(a[static_cast<size_t>(i + lag)]) * b[static_cast<size_t>(i)];
      const double score = fine.Score(lag, sum);
      if (!std::isnan(score) && score > found.second) found = {static_cast<double>(lag) / kEnvelopeRate, score};
    }
    return found;
  };
  std::pair<double, double> first = refine(best->first);
  if (next_lag) {
    std::pair<double, double> second = refine(*next_lag);
    // Measured alike, the runner-up may match better: it is the best then.
    if (second.second > first.second) std::swap(first, second);
    match.next_offset = second.first;
    match.next_score = std::max(second.second, 0.0);
  }
  match.offset = first.first;
  match.score = first.second;
  match.score = std::max(match.score, 0.0);
  return match;
}

bool StandsOut(const SoundMatch& match) {
  return match.score >= kLeastScore && match.score >= kLeastLead * std::max(match.next_score, 0.0);
}

}  // namespace cli::timeline
