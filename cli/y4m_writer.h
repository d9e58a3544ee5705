// YUV4MPEG2: a header line, then each frame's planes after "FRAME".
#pragma once

#include <memory>
#include <string>

#include "cli/media_writer.h"
#include "cli/output_stream.h"

namespace cli {

// The stream header for vi, or "" when its picture format has no YUV4MPEG2 form.
std::string Y4mHeader(const VideoInfo& vi);

class Y4mWriter : public MediaWriter {
 public:
  // Writes to `out`, borrowed: it must outlive the writer.
  Y4mWriter(OutputStream& out, const VideoInfo& vi);

  void WriteFrame(const PVideoFrame& frame) override;
  void WriteAudio(const int16_t*, int64_t) override {}
  void Finish() override;

 private:
  OutputStream& out_;
  VideoInfo vi_;
  std::unique_ptr<uint8_t[]> row_;  // one row of a converted plane
};

}  // namespace cli
