/*
 * Builds the clips and control levels that filter tests run on, and reads back which source clip
 * supplied a frame. The source number travels in the frame's tag, so tests compare identities
 * instead of pixels. FailingClip sits in front of an inner clip, counts the frame, audio and
 * description requests passing through, and throws on the chosen one.
 */
#include "tests/support/test_clips.h"

namespace testing_support {

VideoInfo Description(int frames, unsigned fps_numerator, unsigned fps_denominator) {
  return generated::WithAudio(generated::VideoDescription(64, 48, fps_numerator, fps_denominator, frames), 48000,
                                SAMPLE_INT16, 1);
}

std::vector<int> Levels(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> levels;
  for (const auto& [count, level] : runs) levels.insert(levels.end(), static_cast<size_t>(count), level);
  return levels;
}

std::vector<int> LevelsWithPointsAt100And300() {
  // The runs add up to 400 frames: 0 is quiet, 1 to 100 loud, 101 to 103 quiet, 104 to 300 loud,
  // 301 to 303 quiet, 304 to 399 loud.
  return Levels({{1, 0}, {100, 50}, {3, 0}, {197, 50}, {3, 0}, {96, 50}});
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const frameserver::HostError& e) {
    return e.what();
  }
  return "";
}

std::vector<int> SourcesOf(const PClip& clip, IScriptEnvironment* env, const std::vector<int>& order) {
  std::vector<int> sources;
  for (int n : order) sources.push_back(clip->GetFrame(n, env)->tag().source);
  return sources;
}

std::vector<int> SwitchPointsOf(const PClip& clip, IScriptEnvironment* env) {
  std::vector<int> points;
  // Starting from clip1 makes a clip2 frame at 0 count as a switch point.
  int previous = kClip1;
  for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n) {
    const int source = clip->GetFrame(n, env)->tag().source;
    if (source != previous) points.push_back(n);
    previous = source;
  }
  return points;
}

// The raw pointers are usable as long as p1, p2 and pc hold their references.
ClipSet::ClipSet(const VideoInfo& vi, const VideoInfo& control_vi, std::vector<int> control_levels)
    : clip1(new testing_support::ObservedClip(vi, kClip1)),
      clip2(new testing_support::ObservedClip(vi, kClip2)),
      control(new testing_support::ObservedClip(control_vi, kControl)),
      p1(clip1),
      p2(clip2),
      pc(control) {
  control->set_frame_levels(std::move(control_levels));
}

FailingClip::FailingClip(PClip inner, Operation operation, int failing_call)
    : inner_(inner), operation_(operation), failing_call_(failing_call) {}

void FailingClip::Count(Operation operation) {
  // The count rises before the comparison, so the failing call is counted too, and the throw keeps
  // it from the inner clip.
  const int call = ++calls_[static_cast<int>(operation)];
  if (operation == operation_ && call == failing_call_)
    throw frameserver::HostError("injected failure of call " + std::to_string(call));
}

PVideoFrame FailingClip::GetFrame(int n, IScriptEnvironment* env) {
  Count(Operation::kGetFrame);
  return inner_->GetFrame(n, env);
}

void FailingClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  Count(Operation::kGetAudio);
  inner_->GetAudio(buf, start, count, env);
}

const VideoInfo& FailingClip::GetVideoInfo() {
  Count(Operation::kGetVideoInfo);
  return inner_->GetVideoInfo();
}

}  // namespace testing_support
