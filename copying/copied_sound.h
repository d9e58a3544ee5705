// The output's sound packets copied into a smart render's output, where
// they need no change: clip1's own, each keeping its distance from clip1's
// first picture, the output's time 0; or, where the output carries the
// control's sound, the control recording's own, its first sample at time 0.
// They go out interleaved with the video.
#pragma once

#include <cstdint>
#include <memory>

#include "copying/copy_request.h"
#include "output/media_writer.h"
#include "timeline/inputs.h"

struct AVCodecParameters;

namespace cli::output {
class LibavWriter;
}  // namespace cli::output

namespace cli::copying {

class CameraPackets;
class SoundPackets;

class CopiedSound {
 public:
  // The output's sound packets where the render into `container` can copy
  // them as they are (SoundCanBeCopied); null otherwise. `clip1` is clip1's
  // video packets, which give its first picture's time. The control's
  // sound is copied only from a file of sound alone that starts with the
  // output and lasts at least as long.
  static std::unique_ptr<CopiedSound> Plan(const CopyRequest& request, output::Container container,
                                           const timeline::Inputs& inputs, const CameraPackets& clip1);
  ~CopiedSound();

  const AVCodecParameters* parameters() const;
  // Writes the packets that start before the end of output frame `frame`,
  // at `fps_num` / `fps_den` frames a second.
  void WriteBefore(output::LibavWriter& writer, int64_t frame, int64_t fps_num, int64_t fps_den);

 private:
  CopiedSound(std::unique_ptr<SoundPackets> sound, int64_t offset);
  static std::unique_ptr<CopiedSound> PlanControls(const CopyRequest& request, output::Container container,
                                                   const timeline::Inputs& inputs);

  std::unique_ptr<SoundPackets> sound_;
  int64_t offset_ = 0;  // clip1's first picture, in ticks of the sound's time base
};

}  // namespace cli::copying
