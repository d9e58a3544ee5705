// The subcommands for a conversation: for now each opens it, plans its shots
// and writes the placements and the shots as text.
#include <cstdio>
#include <string>
#include <vector>

#include "app/allocator_settings.h"
#include "app/commands.h"
#include "common/progress.h"
#include "index/index_cache.h"
#include "speakers/conversation.h"
#include "speakers/speaker_plan.h"

namespace cli::app {
namespace {

// A time on the output in h:mm:ss.mmm.
std::string Clock(int frame, const VideoInfo& vi) {
  const int64_t ms = static_cast<int64_t>(frame) * 1000 * vi.fps_denominator / vi.fps_numerator;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

void WriteConversation(const CommonOptions& common, bool pictures_unread) {
  const bool progress = common::ProgressWanted(common.quiet);
  index::ShowIndexingProgress(progress);
  speakers::ConversationOptions options = common.conversation;
  options.inputs = common.inputs;
  options.inputs.pictures_unread = pictures_unread;
  // Every microphone is decoded on every core at once: what their decoders
  // free goes back, not into each thread's heap.
  if (pictures_unread) ReturnLargeBlocksWhenFreed();
  const speakers::Conversation conversation = speakers::OpenConversation(options, progress);
  std::vector<std::vector<float>> levels;
  for (const speakers::PlacedMicrophone& microphone : conversation.microphones) levels.push_back(microphone.levels);
  const VideoInfo& vi = conversation.first.clip1->GetVideoInfo();
  const double fps = static_cast<double>(vi.fps_numerator) / vi.fps_denominator;
  const speakers::SpeakerPlan plan = speakers::PlanSpeakers(levels, fps, common.speaker_rules, conversation.wide);
  for (const std::string& line : conversation.placements) std::printf("%s\n", line.c_str());
  std::printf("%-8s %-8s %-13s %9s  %s\n", "first", "last", "start", "duration", "camera");
  for (const speakers::SpeakerShot& shot : plan.shots) {
    const double seconds = static_cast<double>(shot.last_frame + 1 - shot.first_frame) / fps;
    std::printf("%-8d %-8d %-13s %8.3fs  %s (%s)\n", shot.first_frame, shot.last_frame,
                Clock(shot.first_frame, vi).c_str(), seconds,
                conversation.cameras[static_cast<size_t>(shot.camera)].path.c_str(), speakers::ReasonName(shot.reason));
  }
  std::fflush(stdout);
}

}  // namespace

void RunConversationRender(const RenderOptions& options) { WriteConversation(options.common, false); }
void RunConversationReport(const ReportOptions& options) { WriteConversation(options.common, true); }
void RunConversationPlot(const PlotOptions& options) { WriteConversation(options.common, true); }

}  // namespace cli::app
