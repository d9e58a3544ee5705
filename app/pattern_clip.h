// A synthetic camera for the demo: a coloured pattern with a large label and
// a frame counter, as YV12 pictures.
#pragma once

#include <string>

#include "frameserver/source_clip.h"

namespace cli::app {

class PatternClip : public frameserver::SourceClip {
 public:
  // vi must be YV12 with even width and height; colour is 0xRRGGBB. The
  // frames are tagged as coming from `source` (1: clip1, 2: clip2), so that
  // the filter's output says which camera each of its frames shows.
  PatternClip(const VideoInfo& vi, std::string label, unsigned colour, int source);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  std::string label_;
  unsigned colour_;
  int source_;
};

}  // namespace cli::app
