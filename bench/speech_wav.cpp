// Writes a WAV file of speech-like tone bursts with pauses, for benchmarks:
// speech_wav PATH SECONDS [CHANNELS]. The talk and pause lengths follow a
// fixed pseudo-random sequence, so every run writes the same file.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"
#include "generated/wav_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: speech_wav PATH SECONDS [CHANNELS]\n");
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  const int channels = argc > 3 ? std::atoi(argv[3]) : 1;
  const int rate = 48000;
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> talk(2.0, 10.0), pause(0.3, 3.5);
  std::vector<generated::Segment> segments;
  for (double t = 0; t < seconds;) {
    segments.push_back({talk(random), true});
    segments.push_back({pause(random), false});
    t += segments[segments.size() - 2].seconds + segments.back().seconds;
  }
  generated::ToneBurstClip speech(
      generated::WithAudio(generated::VideoDescription(16, 16, 25, 1, static_cast<int>(seconds * 25)), rate,
                             SAMPLE_INT16, channels),
      segments);

  generated::WriteWav(argv[1], speech, static_cast<int64_t>(seconds * rate));
  return 0;
}
