// The control's quiet stretches: which are pauses, where each one's switch
// falls (the filter's own, frame for frame), and which are too short.
#include "analysis/quiet_stretches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/control_levels.h"
#include "filter/varnello_filter.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "generated/tone_burst_clip.h"
#include "tests/support/test_media.h"

namespace {

using cli::analysis::ControlLevels;
using cli::analysis::FindQuietStretches;
using cli::analysis::PauseRulesAt;
using cli::analysis::QuietStretch;
using cli::analysis::QuietStretches;

constexpr int kQuiet = 2, kLoud = 40;  // plevel 2: a level of 2 is quiet, 3 loud
constexpr double kTenFramePsec = 0.4;  // ten frames at 25 fps

// Per-frame levels from runs of (frame count, level), frame 0 first.
std::vector<int> Levels(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> levels;
  for (const auto& [count, level] : runs) levels.insert(levels.end(), static_cast<size_t>(count), level);
  return levels;
}

// As the command measures them: frame 0 unmeasured, each frame's amplitude its level's.
ControlLevels Measured(std::vector<int> levels) {
  ControlLevels measured{levels, std::vector<double>(levels.size(), -1)};
  measured.levels[0] = -1;
  for (size_t n = 1; n < levels.size(); ++n) measured.amplitude[n] = levels[n] / 128.0;
  return measured;
}

// The filter's own switch points over a control of these levels.
std::vector<int> FilterSwitchPoints(const PClip& control, float psec, int plevel, int switchat) {
  frameserver::ScriptEnvironment env;
  const VideoInfo& vi = control->GetVideoInfo();
  PClip filter(new varnello::VarnelloFilter(new generated::SyntheticClip(vi, 1), new generated::SyntheticClip(vi, 2),
                                            control, psec, plevel, switchat, &env));
  std::vector<int> points;
  int previous = 1;
  for (int n = 0; n < vi.num_frames; ++n) {
    const int source = filter->GetFrame(n, &env)->tag().source;
    if (source != previous) points.push_back(n);
    previous = source;
  }
  return points;
}

PClip ControlOfLevels(const std::vector<int>& levels) {
  const VideoInfo vi = generated::WithAudio(generated::VideoDescription(64, 48, 25, 1, static_cast<int>(levels.size())),
                                            48000, SAMPLE_INT16, 1);
  auto* control = new generated::SyntheticClip(vi, 3);
  control->set_frame_levels(levels);
  return control;
}

std::vector<std::pair<int, int>> Spans(const std::vector<QuietStretch>& stretches) {
  std::vector<std::pair<int, int>> spans;
  for (const QuietStretch& s : stretches) spans.emplace_back(s.first_frame, s.end_frame);
  return spans;
}

std::vector<int> SwitchesOf(const QuietStretches& found) {
  std::vector<int> switches;
  for (const QuietStretch& s : found.pauses) switches.push_back(s.switch_frame);
  return switches;
}

TEST(QuietStretches, PausesAreRunsOfMoreThanPsecAndEachSwitchIsTheFilters) {
  ASSERT_EQ(PauseRulesAt(kTenFramePsec, kQuiet, 5, 25, 1).pause_frames, 10);
  using Spanned = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    std::vector<int> levels;
    Spanned pauses;
    Spanned short_quiet;
  } cases[] = {
      {"exactly psec", Levels({{10, kLoud}, {10, 0}, {5, kLoud}}), {}, {{10, 20}}},
      {"one frame more than psec", Levels({{10, kLoud}, {11, kQuiet}, {5, kLoud}}), {{10, 21}}, {}},
      {"one frame short of psec", Levels({{10, kLoud}, {9, 0}, {5, kLoud}}), {}, {{10, 19}}},
      {"long: the switch stays where the run became a pause",
       Levels({{10, kLoud}, {40, 0}, {5, kLoud}}),
       {{10, 50}},
       {}},
      {"too short to list", Levels({{10, kLoud}, {4, 0}, {5, kLoud}}), {}, {}},
      {"the shortest listed", Levels({{10, kLoud}, {5, 0}, {5, kLoud}}), {}, {{10, 15}}},
      // Frame 0 stands as the last loud frame: the stretch starts at frame 1.
      {"at the start", Levels({{12, 0}, {5, kLoud}}), {{1, 12}}, {}},
      {"short at the start", Levels({{11, 0}, {5, kLoud}}), {}, {{1, 11}}},
      {"at the end", Levels({{10, kLoud}, {11, 0}}), {{10, 21}}, {}},
      {"short at the end", Levels({{10, kLoud}, {7, 0}}), {}, {{10, 17}}},
      {"one loud frame between",
       Levels({{4, kLoud}, {12, 0}, {1, kLoud}, {12, 1}, {1, 3}, {6, 0}, {2, kLoud}}),
       {{4, 16}, {17, 29}},
       {{30, 36}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int switchat : {0, 5, 10}) {
      SCOPED_TRACE(switchat);
      const QuietStretches found =
          FindQuietStretches(Measured(c.levels), PauseRulesAt(kTenFramePsec, kQuiet, switchat, 25, 1), 25, 1);
      EXPECT_EQ(Spans(found.pauses), c.pauses);
      EXPECT_EQ(Spans(found.short_quiet), c.short_quiet);
      // The filter switches when the run passes ten frames: switchat tenths of eleven after the last loud frame.
      std::vector<int> expected;
      for (const auto& [first, end] : c.pauses) expected.push_back(first - 1 + 11 * switchat / 10);
      EXPECT_EQ(SwitchesOf(found), expected);
      EXPECT_EQ(FilterSwitchPoints(ControlOfLevels(c.levels), static_cast<float>(kTenFramePsec), kQuiet, switchat),
                expected);
      for (const QuietStretch& s : found.short_quiet) {
        EXPECT_FALSE(s.made_switch());
        // Short by the frames that would have made it one more than psec.
        EXPECT_NEAR(s.short_by_seconds, (11 - (s.end_frame - s.first_frame)) / 25.0, 1e-9);
      }
    }
  }
}

TEST(QuietStretches, TimesAndLoudnessComeFromTheFramesAndTheirAmplitude) {
  ControlLevels measured = Measured(Levels({{10, kLoud}, {8, 1}, {5, kLoud}, {12, 0}, {3, kLoud}}));
  for (int n = 10; n < 18; ++n) measured.amplitude[static_cast<size_t>(n)] = n % 2 ? 0.003 : 0.001;
  for (int n = 23; n < 35; ++n) measured.amplitude[static_cast<size_t>(n)] = 0;
  // Levels measured at a gain: the loudness is the amplitude's, at gain 1.
  measured.levels[12] = 2;
  const QuietStretches found = FindQuietStretches(measured, PauseRulesAt(kTenFramePsec, 2, 5, 50, 2), 25, 1);
  ASSERT_EQ(found.short_quiet.size(), 1u);
  ASSERT_EQ(found.pauses.size(), 1u);
  const QuietStretch& gap = found.short_quiet[0];
  EXPECT_DOUBLE_EQ(gap.start_seconds, 0.4);
  EXPECT_DOUBLE_EQ(gap.end_seconds, 0.72);
  EXPECT_NEAR(gap.seconds(), 0.32, 1e-9);
  EXPECT_NEAR(gap.loudest_dbfs, 20 * std::log10(0.003), 1e-9);
  EXPECT_NEAR(gap.mean_dbfs, 20 * std::log10(0.002), 1e-9);
  EXPECT_NEAR(gap.short_by_seconds, 0.12, 1e-9);
  const QuietStretch& pause = found.pauses[0];
  EXPECT_EQ(pause.switch_frame, 22 + 11 / 2);
  EXPECT_TRUE(std::isinf(pause.loudest_dbfs) && pause.loudest_dbfs < 0);  // digital silence
  // At psec 2 (50 frames), stretches of a quarter of it are listed: 13 frames and more.
  EXPECT_EQ(FindQuietStretches(measured, PauseRulesAt(2, 2, 5, 25, 1), 25, 1).least_listed_frames, 13);
}

TEST(QuietStretches, OnSpeechTheSwitchesAreTheFiltersAndTheShortGapIsListed) {
  const std::vector<generated::Segment> speech = {{2.0, true}, {1.1, false}, {2.0, true}, {2.4, false}, {2.5, true}};
  for (const bool with_short_gap : {false, true}) {
    const std::vector<generated::Segment>& segments = with_short_gap ? speech : testing_support::kTwoPauseSpeech;
    const VideoInfo vi = generated::WithAudio(generated::VideoDescription(64, 48, 25, 1, 250), 48000, SAMPLE_INT16, 1);
    const PClip control(new generated::ToneBurstClip(vi, segments));
    frameserver::ScriptEnvironment env;
    const ControlLevels measured = cli::analysis::MeasureControl(control, &env, false);
    const QuietStretches found = FindQuietStretches(measured, PauseRulesAt(2, 2, 5, 25, 1), 25, 1);
    EXPECT_EQ(SwitchesOf(found), FilterSwitchPoints(control, 2.0f, 2, 5));
    if (with_short_gap) {
      ASSERT_EQ(found.short_quiet.size(), 1u);  // the gaps within the words are left out
      EXPECT_NEAR(found.short_quiet[0].seconds(), 1.1, 0.1);
      EXPECT_NEAR(found.short_quiet[0].start_seconds, 2.0, 0.1);
    } else {
      EXPECT_EQ(SwitchesOf(found), (std::vector<int>{74, 184}));
      EXPECT_TRUE(found.short_quiet.empty());
    }
  }
}

}  // namespace
