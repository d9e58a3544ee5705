// YUV4MPEG2: a header line, then each frame's planes after "FRAME".
#pragma once

#include <cstdio>
#include <string>

#include "cli/media_writer.h"

namespace cli {

// The stream header for vi, or "" when its picture format has no YUV4MPEG2 form.
std::string Y4mHeader(const VideoInfo& vi);

class Y4mWriter : public MediaWriter {
 public:
  // Writes to `path`, or to standard output for "-".
  Y4mWriter(const std::string& path, const VideoInfo& vi);
  ~Y4mWriter() override;

  void WriteFrame(const PVideoFrame& frame) override;
  void WriteAudio(const int16_t*, int64_t) override {}
  void Finish() override;

 private:
  void Write(const void* data, size_t size);

  std::string path_;
  VideoInfo vi_;
  FILE* file_ = nullptr;
  bool owns_file_ = false;
  std::unique_ptr<uint8_t[]> row_;  // one row of a converted plane
};

}  // namespace cli
