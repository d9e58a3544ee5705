// A file's clip placed on the output timeline: frame n shows the picture on
// screen at frame n's time, and the sound is the file's own at the same time.
#pragma once

#include "frameserver/handed_format.h"
#include "frameserver/source_clip.h"
#include "probe/frame_times.h"

namespace cli::timeline {

class TimelineClip : public frameserver::SourceClip {
 public:
  // `source` is the file's clip, frame by frame as stored; `times` are its
  // pictures' times (empty for sound alone). The file starts `offset`
  // seconds after the timeline does.
  TimelineClip(PClip source, probe::FrameTimes times, probe::Fraction fps, probe::Fraction offset = {0, 1});

  // Cuts the clip to its first `frames` frames, its sound to the same time.
  void Trim(int frames);
  // Makes the clip `frames` frames long, black and silent where the file
  // has nothing. The black is in `native_format`: libav's pixel format, as
  // the frames handed through are, or the clip's own.
  void PadTo(int frames, frameserver::HandedFormat native_format = frameserver::HandedFormat());

  // The file's frame that frame n shows; -1 where it shows black padding.
  int FrameInFile(int n) const;

  // Before the file starts its first picture shows, after it ends its last
  // (black, once padded).
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  // Silence where the file has no sound.
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  int64_t SamplesOfFrames(int frames) const;
  PClip source_;
  probe::FrameTimes times_;
  probe::Fraction fps_;
  probe::Fraction offset_;
  int64_t offset_samples_ = 0;  // where the file's sound starts on the timeline
  bool padded_ = false;
  frameserver::HandedFormat native_format_;  // of the black frames
  PVideoFrame black_;                        // made when first needed
};

}  // namespace cli::timeline
