// The render's two passes over one filter, as its cameras see them. In the
// first, each camera's clip only records the frames the filter asks of it
// (the filter scans the control and decides); in the second, the filter is
// asked for every frame again and each camera's file decodes ahead exactly
// those frames, in order. Shared by the render and the cameras' clips
// (timeline/recording_camera.h).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cli::timeline {

class RenderPasses {
 public:
  // Whether the first pass is still on.
  bool recording() const { return recording_; }
  // Ends the first pass: from the next frame on, the cameras decode; each
  // camera's file starts decoding its plan ahead at once (OnSecondPass),
  // while the render sets up.
  void EndRecording();
  // Calls `start` where the first pass ends (from EndRecording), until
  // Forget(the number returned).
  int OnSecondPass(std::function<void()> start);
  void Forget(int registered);
  // Starts the first pass over: the cameras forget what they recorded, and
  // record what the next requests ask (those of the clip the render shows,
  // where it is not the filter's own output).
  void RecordAgain() { ++round_; }
  // How many times the first pass was started over.
  int round() const { return round_; }

  // Which of camera `camera`'s first-pass requests, in their order, the
  // second pass will make (a render that copies the cameras' packets asks
  // only for the frames it re-encodes): only those are decoded ahead. Not
  // given: all of them.
  // `camera` counts from 0, of any number of cameras.
  void PlanOnly(int camera, std::vector<bool> requests);
  const std::vector<bool>& planned_only(int camera) const;

  // What camera `camera` (0: clip1, 1: clip2; a conversation's in its order) has read so far in the second
  // pass: the frames it planned, those handed out from the plan, and those
  // asked for off it and decoded on request; and the pictures its decoder
  // gave for them (the references they needed among them).
  void Count(int camera, const std::string& path, int planned, int from_plan, int off_plan, int decoded = 0);

  // "PATH: N frames were asked for off the plan and decoded on request",
  // for each camera with any.
  std::vector<std::string> OffPlanWarnings() const;
  // "PATH: P frames planned, F decoded ahead, N off the plan", for each camera read.
  std::vector<std::string> PlanReport() const;
  // "PATH: D pictures decoded for F frames", for each camera read: what
  // decoding the frames handed out cost.
  std::vector<std::string> DecodeReport() const;

 private:
  struct Reads {
    std::string path;  // "" where the camera has not been read
    int planned = 0, from_plan = 0, off_plan = 0, decoded = 0;
  };
  bool recording_ = true;
  // The cameras register from the threads that open them.
  std::mutex starts_mutex_;
  std::map<int, std::function<void()>> second_pass_starts_;
  int registered_ = 0;
  int round_ = 0;
  std::vector<std::vector<bool>> planned_only_;  // by camera
  std::vector<Reads> reads_;                     // by camera
};

}  // namespace cli::timeline
