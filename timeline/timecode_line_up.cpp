/*
 * Turns the stamps of two files into one signed start offset in seconds. Each file is probed and
 * its stamp read as a timecode or, failing that, as a time of day from its sample count, and the
 * two are subtracted. A result that puts the files too far apart to overlap is dropped with a
 * warning.
 */
#include "timeline/timecode_line_up.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/warnings.h"
#include "probe/media_probe.h"
#include "probe/timecode_clock.h"

namespace cli::timeline {
namespace {

// Two files of one take overlap: one may start at most this long after the
// other ends (a recorder started late, or stopped early), and no later.
constexpr double kTakeMargin = 60;

// A file's stamp: its timecode, or its time reference as seconds since midnight.
struct Stamp {
  std::optional<probe::FileTimecode> timecode;
  double reference_seconds = 0;
  std::string text;    // as said in the placing line
  bool unset = false;  // 00:00:00:00, what cameras write when no timecode was set
};

// Rounds to whole milliseconds before splitting, so that a carry reaches every field: 59.9996 s
// gives 00:01:00.000, not 60 seconds.
std::string ClockText(double seconds) {
  const int64_t ms = std::llround(seconds * 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

std::optional<Stamp> StampOf(const StampedFile& file) {
  const std::shared_ptr<const probe::MediaProbe> probe = probe::ProbeMedia(file.path);
  Stamp stamp;
  // A timecode counts only with a picture rate to read it at; without one the file falls through
  // to its time reference.
  if (probe->timecode && probe::TimecodeBase(file.rate) > 0) {
    const probe::FileTimecode& tc = *probe->timecode;
    stamp.timecode = tc;
    stamp.reference_seconds = probe::SecondsOfDay(tc, file.rate);
    stamp.text = probe::TimecodeText(tc);
    stamp.unset = tc.hours == 0 && tc.minutes == 0 && tc.seconds == 0 && tc.frames == 0;
    return stamp;
  }
  if (!probe->time_reference) return std::nullopt;
  int rate = 0;
  for (const probe::ProbedStream& stream : probe->streams)
    if (stream.sample_rate > 0) {
      rate = stream.sample_rate;
      break;
    }
  if (rate <= 0) return std::nullopt;
  // The count may run past midnight: 4,152,960,000 samples at 48000 Hz are 86520 s, which wraps to
  // 120 s.
  stamp.reference_seconds = std::fmod(static_cast<double>(*probe->time_reference) / rate, 24 * 3600.0);
  stamp.text = ClockText(stamp.reference_seconds);
  stamp.unset = *probe->time_reference == 0;
  return stamp;
}

}  // namespace

std::optional<double> StartByStamps(const StampedFile& clip1, const StampedFile& other, const std::string& name,
                                    bool tell, bool offsets_by_hand) {
  const std::optional<Stamp> first = StampOf(clip1), second = StampOf(other);
  // Clip1 must carry a timecode, so two time references are never compared. A zero stamp on one
  // side only is still used.
  if (!first || !second || !first->timecode || (first->unset && second->unset)) return std::nullopt;
  double start;
  if (second->timecode) {
    start = probe::TimecodeDifference(*first->timecode, clip1.rate, *second->timecode, other.rate);
  } else {
    // Takes the shorter way round midnight: clip1 at 86390 s and the other at 5 s differ by -86385
    // s, which becomes 15 s.
    start = second->reference_seconds - first->reference_seconds;
    if (start > 12 * 3600) start -= 24 * 3600;
    if (start < -12 * 3600) start += 24 * 3600;
  }
  const std::string option =
      offsets_by_hand ? std::string(name == "clip2" ? "--offset2" : "--offset-control") + " or --sync" : "--sync";
  char line[1024];
  // The file that starts first sets the limit: if clip1 lasts 100 s, the other may start up to 160
  // s after it; a negative start is held against the other's length.
  if (start > clip1.seconds + kTakeMargin || -start > other.seconds + kTakeMargin) {
    std::snprintf(line, sizeof line,
                  "%s's stamp (%s) puts it %.3f s %s %s (%s), further than they last: not of one take, "
                  "not placed by it; give %s",
                  name.c_str(), second->text.c_str(), std::fabs(start), start < 0 ? "before" : "after",
                  offsets_by_hand ? "clip1" : clip1.path.c_str(), first->text.c_str(), option.c_str());
    common::WarnOnce(line);
    return std::nullopt;
  }
  std::snprintf(line, sizeof line, "varnello: %s placed %.3f s %s clip1 by %s (%s against %s)\n", name.c_str(),
                std::fabs(start), start < 0 ? "before" : "after", second->timecode ? "timecode" : "time reference",
                second->text.c_str(), first->text.c_str());
  if (tell) std::fputs(line, stderr);
  return start;
}

}  // namespace cli::timeline
