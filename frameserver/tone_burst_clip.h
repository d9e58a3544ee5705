// A control clip that sounds like someone talking: bursts of a voiced tone
// with syllable-like swells, and pauses with faint room noise between them.
#pragma once

#include <cstdint>
#include <vector>

#include "clip.h"

namespace frameserver {

struct Segment {
  double seconds;
  bool talking;
};

class ToneBurstClip : public IClip {
 public:
  // vi gives the frame rate, length, sample rate and type (8, 16 or 32-bit
  // integer, or float) and channels; the segments follow one another from
  // time 0, and silence follows the last.
  ToneBurstClip(const VideoInfo& vi, std::vector<Segment> segments);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  bool GetParity(int) override { return false; }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

  // Whether the speaker talks at `seconds`.
  bool TalkingAt(double seconds) const;

 private:
  double SampleAt(int64_t sample) const;

  VideoInfo vi_;
  std::vector<Segment> segments_;
  std::vector<double> ends_;  // when each segment ends, in seconds
};

}  // namespace frameserver
