/*
 * Turns the quiet stretches in a SwitchReport into text lines and JSON members, matched to the
 * switch points. PauseAt links a switch to its pause, and both writers go through it. The text
 * form merges switches and short stretches into one sequence by frame, while the JSON form keeps
 * two arrays. The report must already hold its stretches in frame order, since nothing here sorts
 * them.
 */
#include "export/pause_details.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/threshold.h"
#include "common/clock_time.h"

namespace cli::exports {
namespace {

using analysis::QuietStretch;

// The frame becomes a double before the multiplication, so the fraction survives: frame 74 at 25/1
// gives 2.96.
double SecondsOf(int64_t frame, const SwitchReport& r) {
  return r.fps_numerator == 0 ? 0.0 : static_cast<double>(frame) * r.fps_denominator / r.fps_numerator;
}

// "00:00:02.000-00:00:04.400, 2.40 s".
std::string Span(const QuietStretch& s) {
  char text[128];
  std::snprintf(text, sizeof text, "%s-%s, %.2f s", common::ClockTime(s.start_seconds).c_str(),
                common::ClockTime(s.end_seconds).c_str(), s.seconds());
  return text;
}

std::string SwitchLine(const SwitchReport& r, int frame) {
  std::string line = "switch at " + common::ClockTime(SecondsOf(frame, r)) + " (frame " + std::to_string(frame) + ")";
  if (const QuietStretch* pause = PauseAt(r, frame)) {
    line += ": pause " + Span(*pause);
    // NaN stands for a level that was not measured, and the line then ends after the pause's
    // length. Minus infinity is not NaN, so digital silence still reaches FormatDbfs.
    if (!std::isnan(pause->loudest_dbfs)) line += ", loudest " + analysis::FormatDbfs(pause->loudest_dbfs);
  }
  return line + "\n";
}

std::string ShortLine(const SwitchReport& r, const QuietStretch& s) {
  char text[64];
  std::snprintf(text, sizeof text, ": %.2f s short of --psec %g\n", s.short_by_seconds, r.quiet.rules.psec);
  return "quiet " + Span(s) + text;
}

// Seconds to the millisecond.
std::string JsonSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// dBFS with one decimal, or null for digital silence or where not measured.
std::string JsonDbfs(double dbfs) {
  // JSON has no literal for infinity or NaN; printing either would make the document invalid.
  if (!std::isfinite(dbfs)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", dbfs);
  return text;
}

// The members every stretch has.
std::string StretchMembers(const QuietStretch& s) {
  return "\"start\": " + JsonSeconds(s.start_seconds) + ", \"end\": " + JsonSeconds(s.end_seconds) +
         ", \"seconds\": " + JsonSeconds(s.seconds()) + ", \"loudest_dbfs\": " + JsonDbfs(s.loudest_dbfs) +
         ", \"mean_dbfs\": " + JsonDbfs(s.mean_dbfs);
}

}  // namespace

// The pauses come in the order of their switches.
const QuietStretch* PauseAt(const SwitchReport& r, int frame) {
  const std::vector<QuietStretch>& pauses = r.quiet.pauses;
  // This binary search is right only while the pauses ascend by switch_frame. It stops at the
  // first pause not before `frame`, so the frame must still be compared: with pauses for 74 and
  // 200, a search for 100 stops at 200 and gives null. The pointer leads into the report's own
  // vector and lasts only until that vector changes.
  const auto at = std::lower_bound(pauses.begin(), pauses.end(), frame,
                                   [](const QuietStretch& pause, int f) { return pause.switch_frame < f; });
  return at != pauses.end() && at->switch_frame == frame ? &*at : nullptr;
}

std::string PauseLines(const SwitchReport& r) {
  std::string out;
  const std::vector<QuietStretch>& gaps = r.quiet.short_quiet;
  size_t next_gap = 0;
  for (int frame : r.switch_points) {
    const QuietStretch* pause = PauseAt(r, frame);
    // A switch with a pause is placed by the pause's first frame, not its own. With a pause from
    // frame 50 and its switch at 74, a short stretch from 40 is printed first and one from 90
    // waits.
    const int from = pause ? pause->first_frame : frame;
    for (; next_gap < gaps.size() && gaps[next_gap].first_frame < from; ++next_gap) out += ShortLine(r, gaps[next_gap]);
    out += SwitchLine(r, frame);
  }
  // What is left starts after the last switch, or is the whole list where nothing switches.
  for (; next_gap < gaps.size(); ++next_gap) out += ShortLine(r, gaps[next_gap]);
  return out;
}

std::string PauseMembersJson(const SwitchReport& r) {
  std::string out = ",\n  \"switches\": [";
  for (size_t i = 0; i < r.switch_points.size(); ++i) {
    const int frame = r.switch_points[i];
    const QuietStretch* pause = PauseAt(r, frame);
    out += std::string(i ? "," : "") + "\n    {\"frame\": " + std::to_string(frame) +
           ", \"time\": " + JsonSeconds(SecondsOf(frame, r)) +
           ", \"pause\": " + (pause ? "{" + StretchMembers(*pause) + "}" : "null") + "}";
  }
  out += r.switch_points.empty() ? "]" : "\n  ]";
  out += ",\n  \"short_quiet\": [";
  const std::vector<QuietStretch>& gaps = r.quiet.short_quiet;
  for (size_t i = 0; i < gaps.size(); ++i)
    out += std::string(i ? "," : "") + "\n    {" + StretchMembers(gaps[i]) +
           ", \"short_by\": " + JsonSeconds(gaps[i].short_by_seconds) + "}";
  return out + (gaps.empty() ? "]" : "\n  ]");
}

}  // namespace cli::exports
