// Helpers shared by the tests: descriptions, a host with the module loaded,
// calls of the script function, and a clip that fails on a chosen call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "frameserver/host_error.h"
#include "tests/support/observed_clip.h"

namespace testing_support {

constexpr int kClip1 = 1;
constexpr int kClip2 = 2;
constexpr int kControl = 3;

// A 64x48 YV12 clip with mono 16-bit 48 kHz audio at 25 fps.
VideoInfo Description(int frames, unsigned fps_numerator = 25, unsigned fps_denominator = 1);

// Per-frame levels from runs of (frame count, level), frame 0 first.
std::vector<int> Levels(std::initializer_list<std::pair<int, int>> runs);

// 400 frames of control levels with three quiet frames after frames 100 and
// 300: with psec 0.12 (a pause of 2 frames) and switchat 0 the switch points
// are 100 and 300, recognised at frames 103 and 303.
std::vector<int> LevelsWithPointsAt100And300();

// A host of the given environment with the module loaded.
template <typename Environment>
struct BasicHost {
  BasicHost() { description = env.LoadPlugin(VARNELLO_MODULE_PATH); }
  Environment env;
  std::string description;

  // Calls Varnello; throws HostError.
  PClip Varnello(const PClip& clip1, const PClip& clip2, const PClip& control,
                 const std::vector<frameserver::NamedArgument>& named = {}) {
    return env.Invoke("Varnello", {clip1, clip2, control}, named).AsClip();
  }
};
using Host = BasicHost<frameserver::ScriptEnvironment>;

// The message of the HostError that `action` throws, or "" when it throws none.
std::string ErrorOf(const std::function<void()>& action);

// The source of each frame, asked for in the given order.
std::vector<int> SourcesOf(const PClip& clip, IScriptEnvironment* env, const std::vector<int>& order);

// The frames where the source changes, asked for in frame order: the switch points.
std::vector<int> SwitchPointsOf(const PClip& clip, IScriptEnvironment* env);

// Three synthetic clips, clip1 and clip2 of one description; the control's
// levels are given.
struct ClipSet {
  ClipSet(const VideoInfo& vi, std::vector<int> control_levels) : ClipSet(vi, vi, std::move(control_levels)) {}
  ClipSet(const VideoInfo& vi, const VideoInfo& control_vi, std::vector<int> control_levels);
  testing_support::ObservedClip* clip1;
  testing_support::ObservedClip* clip2;
  testing_support::ObservedClip* control;
  PClip p1, p2, pc;
};

// Wraps a clip and raises the host's error on the chosen call of one operation.
class FailingClip : public IClip {
 public:
  enum class Operation { kGetFrame, kGetAudio, kGetVideoInfo };
  // Calls are counted from 1; a failing_call of 0 only counts.
  FailingClip(PClip inner, Operation operation, int failing_call);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  bool GetParity(int n) override { return inner_->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void SetCacheHints(int hints, int range) override { inner_->SetCacheHints(hints, range); }
  const VideoInfo& GetVideoInfo() override;
  long references() const { return refcnt; }
  // No later call fails.
  void Disarm() { failing_call_ = 0; }
  // Calls so far of an operation.
  int CallsOf(Operation operation) const { return calls_[static_cast<int>(operation)]; }

 private:
  void Count(Operation operation);
  PClip inner_;
  Operation operation_;
  int failing_call_;
  int calls_[3] = {0, 0, 0};
};

}  // namespace testing_support
