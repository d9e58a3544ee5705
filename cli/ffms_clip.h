// A clip read from a media file with FFMS2: frame-accurate video converted to
// one pixel type, and sample-accurate audio as 16-bit samples.
#pragma once

#include <memory>
#include <string>

#include "clip.h"

namespace cli {

struct SourceOptions {
  int pixel_type = 0;      // one of the CS_ colour spaces
  int width = 0;           // scale the video to this size; 0 keeps the file's
  int height = 0;
  bool mix_to_mono = false;  // mix every channel of the audio down to one
};

// The pixel type named "YV12", "I420", "YUY2", "RGB24" or "RGB32"; 0 for any other name.
int PixelTypeNamed(const std::string& name);

class FfmsClip : public IClip {
 public:
  // Indexes the file, video and audio. Throws std::runtime_error naming the
  // file and the reason.
  FfmsClip(const std::string& path, const SourceOptions& options);
  ~FfmsClip() override;

  const std::string& path() const { return path_; }
  // Cuts the clip to its first `frames` frames, audio to the same time.
  void Trim(int frames);

  // Frames outside the clip give its first or last frame.
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  bool GetParity(int) override { return false; }
  // Samples before the start or past the end are silence.
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  struct Handles;
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  VideoInfo vi_{};
  std::unique_ptr<Handles> handles_;
  char error_text_[1024] = {0};
};

}  // namespace cli
