// Where the output switches and what each stretch between switches shows,
// as text, JSON or a CMX3600 edit list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/threshold.h"
#include "export/export_format.h"

namespace cli::exports {

struct Stretch {
  int first_frame;
  int last_frame;
  int source;  // 1: clip1, 2: clip2
};

struct SwitchReport {
  std::vector<int> switch_points;
  std::vector<Stretch> segments;
  unsigned fps_numerator = 25;
  unsigned fps_denominator = 1;
  std::string clip1, clip2, control, settings;
  std::string control_channels;  // how the control's channels made its mono sound; "" for one
  analysis::Threshold threshold;
};

// From the source of every frame, in frame order.
SwitchReport BuildReport(const std::vector<int>& sources, unsigned fps_numerator, unsigned fps_denominator);

// HH:MM:SS.mmm of a frame's start at the report's frame rate, as ClockTime
// gives its seconds.
std::string Timecode(int64_t frame, unsigned fps_numerator, unsigned fps_denominator);

// The text report; its file names with their control characters escaped visibly.
std::string FormatText(const SwitchReport& report);
std::string FormatJson(const SwitchReport& report);
// The two as the report command offers them.
extern const ExportFormat kTextExport;
extern const ExportFormat kJsonExport;
// CMX3600; throws std::runtime_error for a file name with a control character,
// which its comment lines cannot carry.
std::string FormatEdl(const SwitchReport& report);
// The same, each event's source in point given by `source_in`: frames at the
// list's timebase from 00:00:00:00 (the one above: the record frame itself).
std::string FormatEdl(const SwitchReport& report, const std::function<int64_t(const Stretch&)>& source_in);

}  // namespace cli::exports
