// A clip made up from its description, for tests and stand-ins: frames say
// which clip and frame number they are, and the audio of each frame measures
// a chosen level in whatever sample type the description names.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frameserver/source_clip.h"

namespace generated {

class SyntheticClip : public frameserver::SourceClip {
 public:
  // `source` goes into every frame's tag.
  SyntheticClip(const VideoInfo& vi, int source);

  // Levels (0 to 128) per video frame; samples outside these frames are silent.
  void set_frame_levels(std::vector<int> levels) { levels_ = std::move(levels); }
  void set_parity(bool parity) { parity_ = parity; }
  // Hands out one frame it holds (numbered -1) instead of making one per
  // request, so that the clip allocates nothing: for counting allocations
  // and timing what lies around a source.
  void hand_out_one_frame();
  // Makes each frame with pictures of the description's format and size,
  // every byte of the first plane `value` and the others zero, for readers
  // that look at pixels; by default frames have no pixels.
  void fill_pictures(uint8_t value) { picture_fill_ = value; }

  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;
  bool INTERFACE_CALL GetParity(int) override { return parity_; }
  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  int LevelAt(int64_t frame) const;

  int source_;
  std::vector<int> levels_;
  bool parity_ = false;
  PVideoFrame held_frame_;
  std::optional<uint8_t> picture_fill_;
};

// A description of `frames` frames of YV12 video, without audio.
VideoInfo VideoDescription(int width, int height, unsigned fps_numerator, unsigned fps_denominator, int frames);

// The same description with audio as long as its video.
VideoInfo WithAudio(VideoInfo vi, int sample_rate, int sample_type, int channels);

// Writes one sample of the given sample type whose distance from silence is
// `level` on the 0 to 128 scale (clipped to the type's range), positive or
// negative; returns the bytes written.
int WriteLevelSample(int sample_type, int level, bool negative, uint8_t* out);

}  // namespace generated
