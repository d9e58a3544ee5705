/*
 * Finds the quiet runs in a control's measured levels by replaying them through the filter's pause
 * detector, and sorts them into those that made a switch and those too short for one. PauseRulesAt
 * works out the pause length, which the replay needs first. FindQuietStretches then passes its
 * rules to WalkPauseLatch, whose callback grows an open stretch on quiet frames and closes it on a
 * loud one. StretchOf gives a closed stretch its times and loudness, reading amplitude by the same
 * frame index as the levels.
 */
#include "analysis/quiet_stretches.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "analysis/threshold.h"
#include "filter/filter_sizes.h"
#include "filter/pause_detector.h"
#include "filter/switch_list.h"

namespace cli::analysis {
namespace {

double SecondsOf(int64_t frames, unsigned fps_numerator, unsigned fps_denominator) {
  return fps_numerator == 0 ? 0.0 : static_cast<double>(frames) * fps_denominator / fps_numerator;
}

// A stretch of frames [first, end): its times, and its loudness from the amplitude measured.
QuietStretch StretchOf(const ControlLevels& measured, int first, int end, unsigned fps_numerator,
                       unsigned fps_denominator) {
  QuietStretch s;
  s.first_frame = first;
  s.end_frame = end;
  s.start_seconds = SecondsOf(first, fps_numerator, fps_denominator);
  s.end_seconds = SecondsOf(end, fps_numerator, fps_denominator);
  double loudest = -1, total = 0;
  int counted = 0;
  for (int n = first; n < end && n < static_cast<int>(measured.amplitude.size()); ++n) {
    const double a = measured.amplitude[static_cast<size_t>(n)];
    // Negative means unmeasured: the frame counts neither towards the loudest nor towards the
    // mean's divisor.
    if (a < 0) continue;
    loudest = std::max(loudest, a);
    total += a;
    ++counted;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // DbfsOfLevel expects the 0 to 128 scale: an amplitude of 0.5 becomes level 64, about -6.0 dBFS.
  s.loudest_dbfs = counted ? DbfsOfLevel(loudest * 128) : nan;
  s.mean_dbfs = counted ? DbfsOfLevel(total / counted * 128) : nan;
  return s;
}

}  // namespace

PauseRules PauseRulesAt(double psec, int plevel, int switchat, unsigned fps_numerator, unsigned fps_denominator) {
  // The pause length hangs on clip1's rate alone; the control is described
  // as one the filter takes only so that the sizing is complete.
  VideoInfo clip1{};
  clip1.fps_numerator = fps_numerator;
  clip1.fps_denominator = fps_denominator;
  VideoInfo control = clip1;
  control.audio_samples_per_second = 48000;
  control.sample_type = SAMPLE_INT16;
  control.nchannels = 1;
  PauseRules rules;
  rules.psec = psec;
  rules.pause_frames = varnello::DeriveFilterSizes(clip1, control, static_cast<float>(psec)).pause_frames;
  rules.plevel = plevel;
  rules.switchat = switchat;
  return rules;
}

void WalkPauseLatch(const std::vector<int>& levels, const PauseRules& rules,
                    const std::function<void(int frame, int last_loud, int switch_point)>& frame) {
  varnello::PauseDetector detector(rules.pause_frames, rules.plevel, rules.switchat);
  varnello::SwitchList points;  // at most one point a frame
  if (!points.Allocate(static_cast<int64_t>(levels.size()) + 1)) throw std::bad_alloc();
  for (size_t n = 1; n < levels.size(); ++n) {
    if (levels[n] < 0) continue;
    const int at = static_cast<int>(n);
    // Classify's effect on the list is read from its count: if it grew, the last entry is this
    // frame's switch.
    const int count = points.Count();
    detector.Classify(at, levels[n], points);
    frame(at, detector.last_loud_frame(), points.Count() > count ? *(points.end() - 1) : -1);
  }
}

QuietStretches FindQuietStretches(const ControlLevels& measured, const PauseRules& rules, unsigned fps_numerator,
                                  unsigned fps_denominator) {
  QuietStretches found;
  found.rules = rules;
  const double fps = fps_denominator ? static_cast<double>(fps_numerator) / fps_denominator : 0;
  const double least_seconds = std::max(kLeastListedSeconds, kLeastListedShareOfPsec * rules.psec);
  // Rounded up, so psec 2 at 25 fps gives 0.5 s, 12.5 frames, hence 13. The 1e-9 stops
  // floating-point error just above a whole number from adding a frame.
  found.least_listed_frames = std::max(1, static_cast<int>(std::ceil(least_seconds * fps - 1e-9)));

  int first = -1;  // the open stretch's first frame; -1 while loud
  int end = -1;    // one past its last frame so far
  int switch_frame = -1;
  auto close = [&] {
    if (first < 0) return;
    const int length = end - first;
    // A stretch with a switch is kept whatever its length. Without one, 40 quiet frames against a
    // pause_frames of 50 fall 11 short, 0.44 s at 25 fps.
    if (switch_frame >= 0 || length >= found.least_listed_frames) {
      QuietStretch s = StretchOf(measured, first, end, fps_numerator, fps_denominator);
      s.switch_frame = switch_frame;
      if (switch_frame >= 0) {
        found.pauses.push_back(s);
      } else {
        // A pause takes more quiet frames than pause_frames.
        s.short_by_seconds = SecondsOf(rules.pause_frames + 1 - length, fps_numerator, fps_denominator);
        found.short_quiet.push_back(s);
      }
    }
    first = -1;
    switch_frame = -1;
  };
  WalkPauseLatch(measured.levels, rules, [&](int frame, int last_loud, int switch_point) {
    if (last_loud == frame) {
      close();
      return;
    }
    if (first < 0) first = frame;
    // Moves only on frames the walk reports, so unmeasured frames at the tail do not lengthen the
    // stretch.
    end = frame + 1;
    if (switch_point >= 0) switch_frame = switch_point;
  });
  // Quiet that lasts to the end of the control has no loud frame to close it.
  close();
  return found;
}

}  // namespace cli::analysis
