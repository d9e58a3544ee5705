// WAV files whose channels each carry their own sound: the speech of some
// segments at a level, over steady noise, or nothing (digital silence): a
// lavalier on one side of a camera's stereo input, 5.1 with speech on its
// centre, a quiet camera.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "generated/tone_burst_clip.h"

namespace testing_support {

// Speech as WriteSpeechWav makes it, scaled by `gain_db`.
struct SpeechLayer {
  std::vector<generated::Segment> segments;
  double gain_db = 0;
};

struct ChannelSound {
  std::vector<SpeechLayer> speech;                               // summed
  double noise_dbfs = -std::numeric_limits<double>::infinity();  // steady noise's mean amplitude; -inf: none
};

// A 16-bit 48 kHz WAV of `seconds`, one channel for each of `channels` (a
// plain PCM header: libav takes the usual layout for the count).
void WriteSpeechChannelsWav(const std::string& path, const std::vector<ChannelSound>& channels, double seconds);

}  // namespace testing_support
