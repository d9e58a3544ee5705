// The scan of the control audio: which windows it reads, when it runs, and
// the switch points it records.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_clips.h"

namespace {

using frameserver::NamedArgument;
using testing_support::ObservedClip;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::ErrorOf;
using testing_support::FailingClip;
using testing_support::Host;
using testing_support::SwitchPointsOf;

// Frames 1 to 13 of a 14-frame control clip; psec 0.12 at 25 fps is a
// pause length of 2 frames.
const std::vector<int> kWorkedExample = {0, 0, 1, 2, 0, 40, 2, 1, 3, 0, 0, 1, 0, 17};
// A run counts as a pause when it has more than two quiet frames. In the example frames 1 to 4 and
// 9 to 12 do, while frames 6 and 7 are just two and do not.
const std::vector<NamedArgument> kTwoFramePause = {{"psec", 0.12f}};

// `points` are the frames at which the output should change clip.
struct ExampleCase {
  const char* name;
  int sample_type;
  int switchat;
  std::vector<int> points;
};

// Lets GoogleTest print a failing case by its name.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class WorkedExample : public ::testing::TestWithParam<ExampleCase> {};

// The sample type changes in the control alone. The levels handed over are the same for each type,
// so the expected points must not move with it.
TEST_P(WorkedExample, RecordsOnePointPerPauseInEverySampleType) {
  const ExampleCase& c = GetParam();
  Host host;
  VideoInfo control_vi = Description(14);
  control_vi.sample_type = c.sample_type;
  ClipSet clips(Description(14), control_vi, kWorkedExample);
  // A copy, because the shared list must stay without a switchat for the other tests.
  std::vector<NamedArgument> named = kTwoFramePause;
  named.push_back({"switchat", c.switchat});
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, named);
  EXPECT_EQ(SwitchPointsOf(filter, &host.env), c.points);
}

// A point lies switchat tenths of three frames (the pause length plus one) after the frame before
// the pause. For the pauses starting at 1 and 9, switchat 5 adds 15 / 10 = 1 to 0 and 8, giving 1
// and 9; switchat 0 gives 0 and 8; switchat 10 gives 3 and 11.
INSTANTIATE_TEST_SUITE_P(
    Types, WorkedExample,
    ::testing::Values(ExampleCase{"int8", SAMPLE_INT8, 5, {1, 9}}, ExampleCase{"int16", SAMPLE_INT16, 5, {1, 9}},
                      ExampleCase{"int24", SAMPLE_INT24, 5, {1, 9}}, ExampleCase{"int32", SAMPLE_INT32, 5, {1, 9}},
                      ExampleCase{"float", SAMPLE_FLOAT, 5, {1, 9}},
                      ExampleCase{"switchat_0", SAMPLE_INT16, 0, {0, 8}},
                      ExampleCase{"switchat_10", SAMPLE_INT16, 10, {3, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PauseDetection, ReadsOneWindowPerFrameAfterFrameZero) {
  Host host;
  const VideoInfo vi = Description(5, 30000, 1001);  // 1601.6 samples per frame at 48 kHz
  ClipSet clips(vi, {});
  clips.control->record_audio_requests();
  PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc);
  // One request for a frame is enough to set off the whole scan, so all the reads are there
  // afterwards.
  filter->GetFrame(0, &host.env);
  const std::vector<testing_support::AudioRequest>& reads = clips.control->audio_requests();
  // Must be an ASSERT: the loop below indexes `starts` by the number of reads, and a longer list
  // would run past its four entries.
  ASSERT_EQ(reads.size(), 4u);
  // Each start is worked out from the frame number and rounded down: 2 * 1601.6 = 3203.2 gives
  // 3203. Adding up whole windows of 1601 would give 3202 and drift further with each frame.
  const int64_t starts[] = {1601, 3203, 4804, 6406};
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].start, starts[i]) << i;
    EXPECT_EQ(reads[i].count, 1601) << i;
  }
}

TEST(PauseDetection, ControlOfZeroOrOneFrameIsNeverRead) {
  Host host;
  // Reading begins at frame 1, so neither length has a window to read.
  for (int frames : {0, 1}) {
    ClipSet clips(Description(frames), {});
    clips.control->record_audio_requests();
    PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc);
    char sample[2];
    // Audio is asked for because a clip of zero frames has no frame to request. In a longer
    // control the same call would start the scan.
    filter->GetAudio(sample, 0, 1, &host.env);
    EXPECT_TRUE(clips.control->audio_requests().empty()) << frames;
  }
}

TEST(PauseDetection, RunsOnceAtTheFirstRequestThatNeedsIt) {
  Host host;
  // Either kind of request may come first, and both have to find the scan done.
  for (bool audio_first : {true, false}) {
    SCOPED_TRACE(audio_first ? "audio first" : "frame first");
    ClipSet clips(Description(14), kWorkedExample);
    clips.control->record_audio_requests();
    PClip filter = host.Varnello(clips.p1, clips.p2, clips.pc, kTwoFramePause);
    EXPECT_TRUE(clips.control->audio_requests().empty());  // nothing at construction
    int16_t samples[4];
    if (audio_first) filter->GetAudio(samples, 0, 4, &host.env);
    // The first switch point is frame 1, so this frame already comes from clip 2. In the
    // audio-first round it relies on the scan that GetAudio ran.
    EXPECT_EQ(filter->GetFrame(1, &host.env)->tag().source, testing_support::kClip2);
    // Fourteen frames less frame 0 make thirteen windows. The same count after two more requests
    // shows that the result is kept.
    EXPECT_EQ(clips.control->audio_requests().size(), 13u);
    filter->GetAudio(samples, 0, 4, &host.env);
    filter->GetFrame(2, &host.env);
    EXPECT_EQ(clips.control->audio_requests().size(), 13u);
  }
}

TEST(PauseDetection, FailingClip1AudioLeavesTheScanPending) {
  Host host;
  ClipSet clips(Description(14), kWorkedExample);
  clips.control->record_audio_requests();
  // Fails the first audio request and lets the next one through.
  PClip clip1(new FailingClip(clips.p1, FailingClip::Operation::kGetAudio, 1));
  PClip filter = host.Varnello(clip1, clips.p2, clips.pc, kTwoFramePause);
  int16_t samples[4];
  EXPECT_EQ(ErrorOf([&] { filter->GetAudio(samples, 0, 4, &host.env); }), "injected failure of call 1");
  // Clip 1's audio is fetched before the scan begins, so its error leaves the control unread.
  EXPECT_TRUE(clips.control->audio_requests().empty());
  // The failed request must not have marked the scan as done: this second one gets its audio and
  // then runs all thirteen reads.
  filter->GetAudio(samples, 0, 4, &host.env);
  EXPECT_EQ(clips.control->audio_requests().size(), 13u);
}

TEST(PauseDetection, ControlErrorEndsTheScanAndKeepsThePointsFound) {
  Host host;
  ClipSet clips(Description(14), kWorkedExample);
  // Window 5 is frame 5: the pause at frames 1 to 4 is found, the later one never.
  PClip control(new FailingClip(clips.pc, FailingClip::Operation::kGetAudio, 5));
  PClip filter = host.Varnello(clips.p1, clips.p2, control, kTwoFramePause);
  // The control's own error reaches whoever asked for the frame that started the scan.
  EXPECT_EQ(ErrorOf([&] { filter->GetFrame(0, &host.env); }), "injected failure of call 5");
  // These requests succeed, using what was found before the error. A scan begun again would either
  // fail again or also find the pause at frames 9 to 12, so a lone 1 shows that it is not
  // repeated.
  EXPECT_EQ(SwitchPointsOf(filter, &host.env), std::vector<int>{1});
}

TEST(PauseDetection, ScansTheControlInItsOwnFrames) {
  // The pause length comes from clip1 (25 fps: 2 frames); the windows and
  // the run count from the control (50 fps).
  Host host;
  const VideoInfo vi = Description(14);
  VideoInfo control_vi = Description(14, 50, 1);
  PClip p1(new ObservedClip(vi, 1)), p2(new ObservedClip(vi, 2));
  // Kept as a plain pointer so that the test can set levels and look at the reads. The filter
  // holds the reference that keeps the clip alive.
  auto* control = new ObservedClip(control_vi, 3);
  control->set_frame_levels(kWorkedExample);
  control->record_audio_requests();
  PClip filter = host.Varnello(p1, p2, control, kTwoFramePause);
  // Had the pause length come from the control, 0.12 s at 50 fps would be about six frames, and
  // the two runs of four would be no pauses.
  EXPECT_EQ(SwitchPointsOf(filter, &host.env), (std::vector<int>{1, 9}));
  // Reads start at frame 1, so entry 1 is frame 2. At 48 kHz and 50 fps a frame is 960 samples,
  // and 2 * 960 = 1920.
  EXPECT_EQ(control->audio_requests()[1].start, 1920);
  EXPECT_EQ(control->audio_requests()[1].count, 960);
}

}  // namespace
