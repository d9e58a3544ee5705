// Smart rendering: between cuts the output is a stretch of one camera's own
// pictures, so its H.264 or HEVC packets are copied as they are, timestamps
// moved onto the output timeline; only the frames around each cut (from a
// cut to the camera's next clean start, from its last keyframe before the
// next cut to that cut) are decoded and re-encoded, by an encoder set to
// match the stream. Used where every camera shown can be copied into the output's
// container; otherwise the render re-encodes every frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clip.h"
#include "copying/camera_readings.h"
#include "copying/copy_camera.h"
#include "copying/copy_plan.h"
#include "copying/copy_request.h"
#include "output/output_stream.h"
#include "timeline/inputs.h"
#include "timeline/render_passes.h"

struct AVPacket;

namespace cli::copying {

class CameraPackets;
class CopiedSound;

class SmartRender {
 public:
  // Decides from the inputs, the source (1 or 2) of each output frame and
  // the file frame it shows (the render's first pass: Analysis::frames)
  // whether the render can copy (CheckCopy). Where the output is .mkv, .mp4
  // or .mov and --reencode is not given but it cannot, says why in one line
  // on standard error. `readings` are StartReadingCameras's. Throws
  // std::runtime_error where a camera's file cannot be read.
  SmartRender(const CopyRequest& request, output::Container container, const timeline::Inputs& inputs,
              const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings readings = {});
  // The same over any cameras (a conversation's): source c + 1 is
  // cameras[c], 0 black. `inputs` give the output's rate and its sound as
  // for two cameras (a conversation's first camera's inputs); the sound's
  // packets are copied only where cameras[0] is clip1's file.
  SmartRender(const CopyRequest& request, output::Container container, const timeline::Inputs& inputs,
              const std::vector<CopyCamera>& cameras, const std::vector<int>& sources, const std::vector<int>& frames,
              CameraReadings readings = {});
  ~SmartRender();

  bool possible() const { return possible_; }

  // Writes the output: the video copied and re-encoded as planned, the sound
  // clip1's own packets where it needs no change (CopiesSound), otherwise
  // `filter`'s, encoded as a full render does. Only where possible().
  void Write(IScriptEnvironment* env, const PClip& filter, output::OutputStream& out,
             const output::WriterSettings& writer, bool show_progress);

  // For each of camera `camera`'s frames shown (0: clip1, 1: clip2; source - 1), in
  // output order, whether Write asks the filter for it: the frames it
  // re-encodes; the others are copied and never decoded.
  std::vector<bool> ReencodedRequests(int camera) const;

  // "copied 93% of the frames; re-encoded 41 stretches around 34 cuts".
  std::string Summary() const;

  // Whether Write copies clip1's sound packets instead of encoding the sound.
  bool CopiesSound() const { return sound_ != nullptr; }

 private:
  // Hands the copied stretch's packets to `emit`, timed on the output's
  // clock with `delay` frames of decoding delay.
  void CopyStretch(const PlannedStretch& stretch, int delay, const std::function<void(AVPacket*)>& emit);

  bool possible_ = false;
  output::Container container_;
  std::string output_;
  std::vector<std::unique_ptr<CameraPackets>> cameras_;  // null for a camera not shown
  int output_camera_ = 0;  // whose stream description the output takes
  std::vector<ShownPicture> shown_;
  CopyPlan plan_;
  int64_t fps_num_ = 1, fps_den_ = 1;
  std::unique_ptr<CopiedSound> sound_;  // clip1's sound where Write copies it; null where it encodes
};

// Ends a render's first pass: where `smart` copies (possible()), each of
// the `cameras` cameras decodes ahead only the frames it re-encodes;
// otherwise every frame recorded.
void EndFirstPass(timeline::RenderPasses& passes, const SmartRender& smart, int cameras);

}  // namespace cli::copying
