// The subcommands, each with the options that the command line gathered.
#pragma once

#include <string>

#include "analysis/run_shots.h"
#include "analysis/threshold.h"
#include "app/session.h"
#include "output/media_writer.h"

namespace cli::app {

struct CommonOptions {
  timeline::InputOptions inputs;
  analysis::Tuning tuning;
  analysis::ThresholdChoice threshold;  // resolved into tuning.plevel by the subcommand
  double min_shot =
      analysis::kDefaultMinShotSeconds;  // seconds: a switch sooner after its shot's start is passed over; 0: none
  std::string plugin;  // "" for the module beside the executable
  bool quiet = false;
};

struct RenderOptions {
  CommonOptions common;
  std::string output;
  std::string pipe_container;  // for "-": y4m, mkv or nut; "" for y4m
  output::WriterSettings writer;
  bool reencode = false;  // encode every frame, even where the cameras' packets could be copied
  bool audio_given = false;  // --audio names the sound's codec: clip1's sound is never copied
};

struct ReportOptions {
  CommonOptions common;
  std::string format;  // the name of one of ExportFormats(); "" for the output's extension, else text
  std::string output;  // "" or "-" for standard output
};

struct PlotOptions {
  CommonOptions common;
  std::string output;
  std::string from, to;  // the window drawn in detail: seconds, m:ss or h:mm:ss; "" for the default
};

struct DemoOptions {
  std::string folder = "demo";
  std::string preset = output::WriterSettings().preset;  // x264 speed preset of demo.mkv
  std::string plugin;
  bool quiet = false;
};

// Each throws std::invalid_argument for wrong usage and std::runtime_error
// (or the host's error) for a failure.
void RunRender(const RenderOptions& options);
void RunReport(const ReportOptions& options);
void RunPlot(const PlotOptions& options);
void RunDemo(const DemoOptions& options);

}  // namespace cli::app
