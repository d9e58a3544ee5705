/*
 * Lays a finished plan out as a text table, as JSON and as the editors' switch report, without
 * changing it. The formatters share small helpers that turn frames into times, levels into text
 * and indexes into names, and the lookups among them accept a missing value or an index out of
 * range. The plan's last frames are inclusive, while a printed end time is that of the frame
 * after, so a span's end minus its start is its length.
 */
#include "speakers/speaker_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/counted.h"
#include "export/text_escaping.h"

namespace cli::speakers {
namespace {

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// An empty camera list falls back on the last shot, whose last frame is inclusive: 249 gives 250
// frames.
int64_t FramesOf(const SpeakerPlan& plan) {
  if (!plan.cameras.empty()) return static_cast<int64_t>(plan.cameras.size());
  return plan.shots.empty() ? 0 : plan.shots.back().last_frame + 1;
}

// A rate with numerator 0 gives 0 instead of a division by zero. The cast makes the whole product
// floating point: 50 frames at 30000/1001 are 1.668 seconds.
double Seconds(int64_t frames, const SpeakerReport& r) {
  return r.fps_numerator == 0 ? 0.0 : static_cast<double>(frames) * r.fps_denominator / r.fps_numerator;
}

std::string Time(int64_t frame, const SpeakerReport& r) {
  return exports::Timecode(frame, r.fps_numerator, r.fps_denominator);
}

// A level a microphone measured; none where it heard no sound at all.
bool Measured(double dbfs) { return std::isfinite(dbfs) && dbfs > kNoSoundDb; }

std::string LevelText(double dbfs) { return Measured(dbfs) ? Printed("%.1f dBFS", dbfs) : "no sound"; }
// JSON has no number for an infinite or undefined level, so one not measured becomes null.
std::string LevelJson(double dbfs) { return Measured(dbfs) ? Printed("%.1f", dbfs) : "null"; }

// A microphone the plan has no value for reads as kNoSoundDb, which Measured rejects, so it prints
// as "no sound" or null.
double At(const std::vector<double>& values, size_t index) {
  return index < values.size() ? values[index] : static_cast<double>(kNoSoundDb);
}

// Each microphone is counted alone, so frames where two people talk count for both, and the shares
// can add up to more than 1.
int64_t TalkingFrames(const SpeakerPlan& plan, size_t microphone) {
  if (microphone >= plan.talking.size()) return 0;
  const std::vector<bool>& talking = plan.talking[microphone];
  return std::count(talking.begin(), talking.end(), true);
}

// The share of the output's frames in which the microphone's person talks, 0 to 1.
double TalkingShare(const SpeakerPlan& plan, size_t microphone) {
  const int64_t frames = FramesOf(plan);
  return frames == 0 ? 0.0 : static_cast<double>(TalkingFrames(plan, microphone)) / static_cast<double>(frames);
}

// The wide camera's number is the count of microphones: with two speakers, cameras 0 and 1 are
// theirs and 2 is the wide one.
bool IsWide(const SpeakerReport& r, int camera) { return r.wide && camera == static_cast<int>(r.microphones.size()); }

std::string CameraPath(const SpeakerReport& r, int camera) {
  return camera >= 0 && camera < static_cast<int>(r.cameras.size()) ? r.cameras[camera] : "";
}

// The camera's file as the table shows it, the wide one said so.
std::string CameraText(const SpeakerReport& r, int camera) {
  return exports::VisiblyEscaped(FileName(CameraPath(r, camera))) + (IsWide(r, camera) ? " (wide)" : "");
}

// A shot's speaker is -1 where several or nobody talk; that gives an empty name, which the two
// functions below show as "-" and null.
std::string SpeakerName(const SpeakerReport& r, int speaker) {
  return speaker >= 0 && speaker < static_cast<int>(r.microphones.size()) ? r.microphones[speaker] : "";
}

std::string SpeakerText(const SpeakerReport& r, int speaker) {
  const std::string name = SpeakerName(r, speaker);
  return name.empty() ? "-" : exports::VisiblyEscaped(name);
}

std::string SpeakerJson(const SpeakerReport& r, int speaker) {
  const std::string name = SpeakerName(r, speaker);
  return name.empty() ? "null" : exports::JsonQuoted(name);
}

// Longer text comes back whole: the subtraction is unsigned and would wrap round to a huge count.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string CountLine(const SpeakerReport& r) {
  return common::Counted(static_cast<int64_t>(r.plan.shots.size()), "shot") + ", " +
         common::Counted(static_cast<int64_t>(CutPoints(r.plan).size()), "cut") + ", " +
         common::Counted(static_cast<int64_t>(r.plan.held.size()), "held turn");
}

// "first_frame", "last_frame", "start", "end", "frames" and "duration" of frames [first, last].
std::string SpanJson(int first, int last, const SpeakerReport& r) {
  // Gives the fields without braces so that callers can add their own. Frames 50 to 74 at 25 fps
  // give 25 frames and a duration of 1.000, with the end taken at frame 75.
  char text[256];
  std::snprintf(text, sizeof text,
                "\"first_frame\": %d, \"last_frame\": %d, \"start\": \"%s\", \"end\": \"%s\", \"frames\": %d, "
                "\"duration\": %.3f",
                first, last, Time(first, r).c_str(), Time(last + 1, r).c_str(), last - first + 1,
                Seconds(last - first + 1, r));
  return text;
}

}  // namespace

// %g drops trailing zeros, so 10 prints as "10" and 0.7 as "0.7". The text, the JSON and the
// switch report all carry this one line.
std::string DescribeRules(const SpeakerRules& rules) {
  return "voice " + Printed("%g", rules.voice_db) + ", hysteresis " + Printed("%g", rules.hysteresis_db) + ", bleed " +
         Printed("%g", rules.bleed_db) + ", short-reply " + Printed("%g", rules.short_reply) + ", cut-lag " +
         Printed("%g", rules.cut_lag) + ", crosstalk " + Printed("%g", rules.crosstalk) + ", wide-silence " +
         Printed("%g", rules.wide_silence) + ", min-shot " + Printed("%g", rules.min_shot);
}

std::vector<int> CutPoints(const SpeakerPlan& plan) {
  std::vector<int> cuts;
  // Starts at 1 as each frame is compared with the one before: cameras 0 0 1 1 0 give cuts at 2
  // and 4, and an empty or one-frame plan gives none.
  for (size_t n = 1; n < plan.cameras.size(); ++n)
    if (plan.cameras[n] != plan.cameras[n - 1]) cuts.push_back(static_cast<int>(n));
  return cuts;
}

std::string FormatSpeakerText(const SpeakerReport& r) {
  std::string out = "settings: " + DescribeRules(r.rules) + "\n";
  for (const std::string& placement : r.placements) out += exports::VisiblyEscaped(placement) + "\n";
  for (size_t m = 0; m < r.microphones.size(); ++m)
    out += "microphone " + exports::VisiblyEscaped(r.microphones[m]) + ": floor " + LevelText(At(r.plan.floor_db, m)) +
           ", speech " + LevelText(At(r.plan.speech_db, m)) + ", talks " +
           Printed("%.1f", 100 * TalkingShare(r.plan, m)) + "% of the time\n";

  // The camera and speaker columns as wide as their longest name.
  size_t camera_width = 6, speaker_width = 7;
  // The starting widths, 6 and 7, are the lengths of the headings "camera" and "speaker". Names
  // are measured after escaping, so this pass must use the same functions as the rows below.
  for (const SpeakerShot& shot : r.plan.shots) {
    camera_width = std::max(camera_width, CameraText(r, shot.camera).size());
    speaker_width = std::max(speaker_width, SpeakerText(r, shot.speaker).size());
  }
  // Holds the fixed columns only; names are appended as strings, so a long one is not cut off.
  char line[256];
  std::snprintf(line, sizeof line, "%-8s %-8s %-12s %-12s %7s  ", "first", "last", "start", "end", "frames");
  out += line + Padded("camera", camera_width) + "  " + Padded("speaker", speaker_width) + "  why\n";
  for (const SpeakerShot& shot : r.plan.shots) {
    // These widths must match the heading's format above, or the columns drift apart.
    std::snprintf(line, sizeof line, "%-8d %-8d %-12s %-12s %7d  ", shot.first_frame, shot.last_frame,
                  Time(shot.first_frame, r).c_str(), Time(shot.last_frame + 1, r).c_str(),
                  shot.last_frame - shot.first_frame + 1);
    out += line + Padded(CameraText(r, shot.camera), camera_width) + "  " +
           Padded(SpeakerText(r, shot.speaker), speaker_width) + "  " + ReasonName(shot.reason) + "\n";
  }
  for (const HeldTurn& turn : r.plan.held)
    out += "held " + Time(turn.first_frame, r) + "-" + Time(turn.last_frame + 1, r) + " (" +
           common::Counted(turn.last_frame - turn.first_frame + 1, "frame") + "): " + SpeakerText(r, turn.speaker) +
           ", " + ReasonName(turn.reason) + "\n";
  return out + CountLine(r) + "\n";
}

// Written by hand, so text values must go through JsonQuoted: a raw quote or backslash in a path
// would break the document.
std::string FormatSpeakerJson(const SpeakerReport& r) {
  std::string out = "{\n  \"settings\": " + exports::JsonQuoted(DescribeRules(r.rules));
  out += ",\n  \"rules\": {\"voice_db\": " + Printed("%g", r.rules.voice_db) +
         ", \"hysteresis_db\": " + Printed("%g", r.rules.hysteresis_db) +
         ", \"bleed_db\": " + Printed("%g", r.rules.bleed_db) +
         ", \"short_reply\": " + Printed("%g", r.rules.short_reply) +
         ", \"cut_lag\": " + Printed("%g", r.rules.cut_lag) + ", \"crosstalk\": " + Printed("%g", r.rules.crosstalk) +
         ", \"wide_silence\": " + Printed("%g", r.rules.wide_silence) +
         ", \"min_shot\": " + Printed("%g", r.rules.min_shot) + "}";
  out += ",\n  \"fps\": [" + std::to_string(r.fps_numerator) + ", " + std::to_string(r.fps_denominator) +
         "],\n  \"frames\": " + std::to_string(FramesOf(r.plan));
  out += ",\n  \"cameras\": [";
  // The separator goes before each entry but the first, as JSON allows no trailing comma;
  // std::string makes the + join text instead of adding to a pointer.
  for (size_t c = 0; c < r.cameras.size(); ++c)
    out += std::string(c ? ", " : "") + "{\"path\": " + exports::JsonQuoted(r.cameras[c]) +
           ", \"wide\": " + (IsWide(r, static_cast<int>(c)) ? "true" : "false") + "}";
  out += "],\n  \"microphones\": [";
  // The share is a fraction here and a percentage in the text report: a quarter is 0.2500 here and
  // 25.0% there.
  for (size_t m = 0; m < r.microphones.size(); ++m)
    out += std::string(m ? "," : "") + "\n    {\"name\": " + exports::JsonQuoted(r.microphones[m]) +
           ", \"floor_dbfs\": " + LevelJson(At(r.plan.floor_db, m)) +
           ", \"speech_dbfs\": " + LevelJson(At(r.plan.speech_db, m)) +
           ", \"talking_frames\": " + std::to_string(TalkingFrames(r.plan, m)) +
           ", \"talking_share\": " + Printed("%.4f", TalkingShare(r.plan, m)) + "}";
  out += r.microphones.empty() ? "]" : "\n  ]";
  out += ",\n  \"placements\": [";
  for (size_t i = 0; i < r.placements.size(); ++i) out += (i ? ", " : "") + exports::JsonQuoted(r.placements[i]);
  out += "],\n  \"switch_points\": [";
  const std::vector<int> cuts = CutPoints(r.plan);
  for (size_t i = 0; i < cuts.size(); ++i) out += (i ? ", " : "") + std::to_string(cuts[i]);
  out += "],\n  \"segments\": [";
  for (size_t i = 0; i < r.plan.shots.size(); ++i) {
    const SpeakerShot& shot = r.plan.shots[i];
    out += std::string(i ? "," : "") + "\n    {" + SpanJson(shot.first_frame, shot.last_frame, r) +
           ", \"camera\": " + std::to_string(shot.camera) +
           ", \"path\": " + exports::JsonQuoted(CameraPath(r, shot.camera)) +
           ", \"wide\": " + (IsWide(r, shot.camera) ? "true" : "false") +
           ", \"speaker\": " + SpeakerJson(r, shot.speaker) +
           ", \"reason\": " + exports::JsonQuoted(ReasonName(shot.reason)) + "}";
  }
  out += r.plan.shots.empty() ? "]" : "\n  ]";
  out += ",\n  \"held\": [";
  // Spans here can overlap each other, as two people can talk at once.
  for (size_t i = 0; i < r.plan.held.size(); ++i) {
    const HeldTurn& turn = r.plan.held[i];
    out += std::string(i ? "," : "") + "\n    {" + SpanJson(turn.first_frame, turn.last_frame, r) +
           ", \"speaker\": " + SpeakerJson(r, turn.speaker) +
           ", \"reason\": " + exports::JsonQuoted(ReasonName(turn.reason)) + "}";
  }
  out += r.plan.held.empty() ? "]" : "\n  ]";
  return out + "\n}\n";
}

exports::SwitchReport SwitchReportOf(const SpeakerReport& r) {
  std::vector<int> sources(r.plan.cameras.size());
  // Sources count from 1, so cameras 0 0 2 become 1 1 3.
  std::transform(r.plan.cameras.begin(), r.plan.cameras.end(), sources.begin(), [](int camera) { return camera + 1; });
  exports::SwitchReport report = exports::BuildReport(sources, r.fps_numerator, r.fps_denominator);
  report.switch_points = CutPoints(r.plan);  // a first shot of another camera than the first is no switch
  if (!r.cameras.empty()) report.clip1 = r.cameras[0];
  if (r.cameras.size() > 1) report.clip2 = r.cameras[1];
  report.settings = DescribeRules(r.rules);
  return report;
}

}  // namespace cli::speakers
