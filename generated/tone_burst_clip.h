// A control clip that sounds like someone talking: bursts of a voiced tone
// with syllable-like swells, and pauses with faint room noise between them.
#pragma once

#include <cstdint>
#include <vector>

#include "frameserver/source_clip.h"

namespace generated {

struct Segment {
  double seconds;
  bool talking;
};

class ToneBurstClip : public frameserver::SourceClip {
 public:
  // vi gives the frame rate, length, sample rate and type (8, 16 or 32-bit
  // integer, or float) and channels; the segments follow one another from
  // time 0, and silence follows the last.
  ToneBurstClip(const VideoInfo& vi, std::vector<Segment> segments);

  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;
  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

  // Whether the speaker talks at `seconds`.
  bool TalkingAt(double seconds) const;

 private:
  double SampleAt(int64_t sample) const;

  std::vector<Segment> segments_;
  std::vector<double> ends_;  // when each segment ends, in seconds
};

}  // namespace generated
