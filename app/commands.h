// The subcommands, each with the options that the command line gathered.
#pragma once

#include <string>

#include "analysis/run_shots.h"
#include "analysis/threshold.h"
#include "app/session.h"
#include "output/media_writer.h"
#include "speakers/conversation.h"
#include "speakers/speaker_plan.h"

namespace cli::app {

struct CommonOptions {
  timeline::InputOptions inputs;
  analysis::Tuning tuning;
  analysis::ThresholdChoice threshold;  // resolved into tuning.plevel by the subcommand
  double min_shot =
      analysis::kDefaultMinShotSeconds;  // seconds: a switch sooner after its shot's start is passed over; 0: none
  std::string plugin;  // "" for the module beside the executable
  bool quiet = false;
  // --speaker and --wide: a conversation, a camera and a microphone for each
  // person, instead of clip1, clip2 and the control (its inputs are `inputs`'s).
  speakers::ConversationOptions conversation;
  speakers::SpeakerRules speaker_rules;  // its min_shot is min_shot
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

// The same for a conversation (CommonOptions::conversation's speakers given):
// for now each opens it and writes its placements and shots as text.
void RunConversationRender(const RenderOptions& options);
void RunConversationReport(const ReportOptions& options);
void RunConversationPlot(const PlotOptions& options);

}  // namespace cli::app
