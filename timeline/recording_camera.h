// A camera's file between its placing on the timeline (TimelineClip) and
// its decoding (FfmsClip), for a render's two passes (timeline/render_passes.h).
// In the first pass it records each file frame the filter asks for and hands
// out a frame that decodes nothing, as the filter only hands frames
// through; in the second it gives the file its recorded frames to decode
// ahead, then passes every request on. The frame mapping stays the
// timeline's and the clamp at the file's ends the file's: the plan is what
// was asked, as asked.
#pragma once

#include <memory>
#include <vector>

#include "pictures/described_file.h"
#include "pictures/ffms_clip.h"
#include "timeline/render_passes.h"

namespace cli::timeline {

class RecordingCamera : public pictures::CameraFile {
 public:
  // `camera`: 0 for clip1, 1 for clip2 (InputOptions::clip2_camera), or
  // any camera's index from 0; its frames are tagged as source camera + 1.
  // Takes ownership of `file`.
  RecordingCamera(std::unique_ptr<pictures::FfmsClip> file, int camera, std::shared_ptr<RenderPasses> passes);
  ~RecordingCamera() override;

  const std::string& path() const override { return file_->path(); }
  const std::vector<std::string>& warnings() const override { return file_->warnings(); }
  const probe::FrameTimes& frame_times() const override { return file_->frame_times(); }
  int64_t first_picture_ticks() const override { return file_->first_picture_ticks(); }
  const probe::PictureTags& picture_tags() const override { return file_->picture_tags(); }
  frameserver::HandedFormat native_format() const override { return file_->native_format(); }
  int sample_bits() const override { return file_->sample_bits(); }
  bool sound_as_stored() const override { return file_->sound_as_stored(); }
  void FitInto(const pictures::FitFrame& frame) override { file_->FitInto(frame); }
  // The file's, as it is at each call (fitted or not).
  const VideoInfo& INTERFACE_CALL GetVideoInfo() override { return file_->GetVideoInfo(); }

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    file_->GetAudio(buf, start, count, env);
  }

 private:
  // Hands the file the frames the second pass will ask for (those of the
  // last round of the first pass, cut to the planned ones), once.
  void Plan();

  std::unique_ptr<pictures::FfmsClip> file_;
  const int camera_;
  std::shared_ptr<RenderPasses> passes_;
  std::vector<int> asked_;  // the first pass's requests, in order
  int round_ = 0;           // the round of the first pass that asked_ holds
  int planned_ = -1;        // how many were handed to the file; -1 until then
  int registered_ = 0;      // with passes_, to plan where the first pass ends
};

}  // namespace cli::timeline
