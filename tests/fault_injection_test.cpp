// Each clip failing on its first, a middle and its last call of
// GetVideoInfo, GetAudio and GetFrame, through the project's host: the
// failure reaches the caller as it was raised, every reference is given back,
// and the requests after it answer as they would have.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/test_clips.h"

namespace {

using testing_support::ClipSet;
using testing_support::Description;
using testing_support::FailingClip;
using testing_support::Host;
using testing_support::kClip1;
using testing_support::kClip2;
using Operation = FailingClip::Operation;

const std::vector<int> kControlLevels = testing_support::LevelsWithPointsAt100And300();
constexpr int kFrames = 400;

int SourceFor(int n, const std::vector<int>& points) {
  int below = 0;
  for (int p : points) below += p <= n;
  return below % 2 ? kClip2 : kClip1;
}

// Create the filter, ask for audio, then every frame in order, then audio
// again; a failing step is noted and the scenario goes on. Then, with no
// more failures, every frame is asked for again.
struct Outcome {
  std::vector<std::string> errors;
  std::vector<int> sources_after;  // every frame, asked again at the end
  long references[3];
};

Outcome RunScenario(int failing_clip, Operation operation, int failing_call,
                    std::map<std::pair<int, Operation>, int>* calls = nullptr) {
  Host host;
  ClipSet clips(Description(kFrames), kControlLevels);
  Outcome outcome;
  {
    PClip wrapped[3] = {clips.p1, clips.p2, clips.pc};
    FailingClip* failing[3];
    for (int i = 0; i < 3; ++i) {
      const bool chosen = i + 1 == failing_clip;
      failing[i] = new FailingClip(wrapped[i], operation, chosen ? failing_call : 0);
      wrapped[i] = failing[i];
    }
    auto attempt = [&](const std::function<void()>& step) {
      const std::string error = testing_support::ErrorOf(step);
      if (!error.empty()) outcome.errors.push_back(error);
    };
    PClip filter;
    attempt([&] { filter = host.Varnello(wrapped[0], wrapped[1], wrapped[2], {{"psec", 0.12f}, {"switchat", 0}}); });
    if (filter) {
      int16_t samples[64];
      attempt([&] { filter->GetAudio(samples, 0, 64, &host.env); });
      for (int n = 0; n < kFrames; ++n) attempt([&] { filter->GetFrame(n, &host.env); });
      attempt([&] { filter->GetAudio(samples, 48000, 64, &host.env); });
    }
    if (calls)
      for (int i = 0; i < 3; ++i)
        for (Operation op : {Operation::kGetVideoInfo, Operation::kGetAudio, Operation::kGetFrame})
          (*calls)[{i + 1, op}] = failing[i]->CallsOf(op);
    for (FailingClip* clip : failing) clip->Disarm();
    if (filter)
      for (int n = 0; n < kFrames; ++n) outcome.sources_after.push_back(filter->GetFrame(n, &host.env)->tag().source);
  }
  outcome.references[0] = clips.clip1->references();
  outcome.references[1] = clips.clip2->references();
  outcome.references[2] = clips.control->references();
  return outcome;
}

const char* Name(Operation op) {
  return op == Operation::kGetVideoInfo ? "GetVideoInfo" : op == Operation::kGetAudio ? "GetAudio" : "GetFrame";
}

TEST(FaultInjection, EveryClipFailingAtItsFirstMiddleAndLastCall) {
  std::map<std::pair<int, Operation>, int> calls;
  const Outcome clean = RunScenario(0, Operation::kGetFrame, 0, &calls);
  ASSERT_TRUE(clean.errors.empty());
  std::vector<int> expected_clean;
  for (int n = 0; n < kFrames; ++n) expected_clean.push_back(SourceFor(n, {100, 300}));
  ASSERT_EQ(clean.sources_after, expected_clean);

  for (const auto& [key, count] : calls) {
    const auto [clip, op] = key;
    if (count == 0) continue;
    for (int call : std::set<int>{1, (count + 1) / 2, count}) {
      SCOPED_TRACE(std::string("clip ") + std::to_string(clip) + " " + Name(op) + " call " + std::to_string(call) +
                   " of " + std::to_string(count));
      const Outcome outcome = RunScenario(clip, op, call);
      ASSERT_EQ(outcome.errors.size(), 1u);
      EXPECT_EQ(outcome.errors[0], "injected failure of call " + std::to_string(call));
      EXPECT_EQ(outcome.references[0], 1);
      EXPECT_EQ(outcome.references[1], 1);
      EXPECT_EQ(outcome.references[2], 1);
      if (outcome.sources_after.empty()) {
        // Only a failure while the filter is made leaves no filter.
        EXPECT_EQ(op, Operation::kGetVideoInfo);
        continue;
      }
      std::vector<int> points = {100, 300};
      if (clip == 3 && op == Operation::kGetAudio) {
        // The scan stops at the failing window (frame `call`): the points
        // recognised before it stay.
        points.clear();
        if (call > 103) points.push_back(100);
        if (call > 303) points.push_back(300);
      }
      if (clip == 3 && op == Operation::kGetVideoInfo && call == count) points.clear();  // the scan's own fetch
      std::vector<int> expected;
      for (int n = 0; n < kFrames; ++n) expected.push_back(SourceFor(n, points));
      EXPECT_EQ(outcome.sources_after, expected);
    }
  }
}

}  // namespace
