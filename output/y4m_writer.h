// YUV4MPEG2: a header line, then each frame's planes after "FRAME".
#pragma once

#include <memory>
#include <string>

#include "output/media_writer.h"
#include "output/output_stream.h"

namespace cli::output {

// The stream header for vi, its pictures in `native_format` (libav's pixel
// format, or vi's pixel type), or "" when that has no YUV4MPEG2 form.
// Interlaced pictures (the tags' field order) are said to be top or bottom
// field first, any others progressive; the pixels' shape is the tags'
// sample aspect ratio (A0:0, unknown, where they give none).
std::string Y4mHeader(const VideoInfo& vi, frameserver::HandedFormat native_format = frameserver::HandedFormat(),
                      const probe::PictureTags& tags = probe::PictureTags());

class Y4mWriter : public MediaWriter {
 public:
  // Writes to `out`, borrowed: it must outlive the writer. Frames are in
  // `native_format` (as WriterSettings::native_format), or vi's pixel type;
  // the header gives the tags' field order and pixel shape as Y4mHeader does.
  Y4mWriter(OutputStream& out, const VideoInfo& vi,
            frameserver::HandedFormat native_format = frameserver::HandedFormat(),
            const probe::PictureTags& tags = probe::PictureTags());

  void WriteFrame(const PVideoFrame& frame) override;
  void WriteAudio(const void*, int64_t) override {}
  void Finish() override;

 private:
  OutputStream& out_;
  VideoInfo vi_;
  frameserver::HandedFormat native_format_;
  std::unique_ptr<uint8_t[]> row_;  // one row of a converted plane
};

}  // namespace cli::output
