// The subcommands for a conversation: every input opened and placed, each
// microphone measured, and the whole plan decided before a picture is
// decoded; then the report, the plot or the render of it.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/allocator_settings.h"
#include "app/commands.h"
#include "app/render_setup.h"
#include "app/report_format.h"
#include "common/counted.h"
#include "common/progress.h"
#include "copying/smart_render.h"
#include "export/editor_project.h"
#include "export/switch_report.h"
#include "frameserver/host_environment.h"
#include "index/index_cache.h"
#include "output/output_file.h"
#include "output/writer_checks.h"
#include "plot/speaker_plot.h"
#include "speakers/conversation.h"
#include "speakers/microphone_mix.h"
#include "speakers/plan_coverage.h"
#include "speakers/planned_cameras.h"
#include "speakers/speaker_plan.h"
#include "speakers/speaker_report.h"
#include "timeline/output_timecode.h"
#include "timeline/render_passes.h"
#include "timeline/timeline.h"

namespace cli::app {
namespace {

// A conversation opened and planned: its inputs, and the report of its plan.
struct PlannedConversation {
  // Its microphones' own `levels` are empty: PlanConversation moves them into the member below.
  speakers::Conversation conversation;
  speakers::SpeakerReport report;
  // In the order of conversation.microphones. Kept after planning because the plot draws them.
  std::vector<std::vector<float>> levels;  // each microphone's, as the plan took them
};

// Opens the inputs, plans the shots from the microphones' levels, fills the gaps in the plan, then
// copies names and placements into the report. `inputs` is passed apart from `common` because each
// subcommand changes its own copy first; `common.inputs` is not read here.
PlannedConversation PlanConversation(const CommonOptions& common, timeline::InputOptions inputs,
                                     bool keep_microphones) {
  const bool progress = common::ProgressWanted(common.quiet);
  index::ShowIndexingProgress(progress);
  speakers::ConversationOptions options = common.conversation;
  options.inputs = std::move(inputs);
  // True for a render that mixes: it takes each microphone's `sound` afterwards. The report and
  // the plot need the levels alone.
  options.keep_microphones = keep_microphones;
  PlannedConversation planned{speakers::OpenConversation(options, progress), {}, {}};
  speakers::Conversation& conversation = planned.conversation;
  for (speakers::PlacedMicrophone& microphone : conversation.microphones) {
    // Moved, not copied, as there is a list of levels for each microphone. A vector that was moved
    // from has no promised content, so the clear() makes it empty for certain.
    planned.levels.push_back(std::move(microphone.levels));
    microphone.levels.clear();
  }
  // The first camera's clip sets the timeline: its rate and number of frames are the ones that the
  // plan and the coverage are counted in.
  const VideoInfo& vi = conversation.first.clip1->GetVideoInfo();
  speakers::SpeakerReport& report = planned.report;
  report.rules = common.speaker_rules;
  report.fps_numerator = vi.fps_numerator;
  report.fps_denominator = vi.fps_denominator;
  // The cast comes before the division, since both numbers are integers: 30000/1001 would give 29
  // instead of about 29.97, and the plan would drift from the pictures.
  report.plan = speakers::PlanSpeakers(planned.levels, static_cast<double>(vi.fps_numerator) / vi.fps_denominator,
                                       report.rules, conversation.wide);
  // No black where another camera has a picture: a camera started late or
  // stopped early is stood in for there.
  const probe::Fraction fps{vi.fps_numerator, vi.fps_denominator};
  // One list for each camera, in the order of conversation.cameras, with a true for each output
  // frame at which that camera has a picture. CoverPlan is given camera numbers that index it.
  std::vector<std::vector<bool>> covered;
  for (const speakers::PlacedCamera& camera : conversation.cameras) {
    // The new list starts out all false. The reference is good until the next emplace_back, which
    // may move the lists, so it is not kept beyond this round of the loop.
    std::vector<bool>& own = covered.emplace_back(static_cast<size_t>(vi.num_frames));
    for (int n = 0; n < vi.num_frames; ++n)
      own[static_cast<size_t>(n)] = timeline::Covers(camera.file_times, fps, n, camera.start);
  }
  // A wide camera is the last in the list: with two speakers' cameras and a wide one, its number
  // is 2. -1 says that there is none. This changes the plan made above, so the shots are to be
  // read from the report after this call.
  speakers::CoverPlan(report.plan, covered, conversation.wide ? static_cast<int>(conversation.cameras.size()) - 1 : -1);
  for (const speakers::PlacedCamera& camera : conversation.cameras) report.cameras.push_back(camera.path);
  report.wide = conversation.wide;
  for (const speakers::PlacedMicrophone& microphone : conversation.microphones)
    report.microphones.push_back(microphone.name);
  report.placements = conversation.placements;
  return planned;
}

// Every file a conversation reads: an output may not be one of them.
std::vector<std::string> PathsOf(const speakers::Conversation& conversation) {
  // Paths are listed as they come, without removing repeats, so a file used for both picture and
  // sound may be there twice.
  std::vector<std::string> paths;
  for (const speakers::PlacedCamera& camera : conversation.cameras) paths.push_back(camera.path);
  for (const speakers::PlacedMicrophone& microphone : conversation.microphones) paths.push_back(microphone.path);
  return paths;
}

// The lines that say how each input was placed, on standard error where
// standard output carries the result.
void TellPlacements(const speakers::Conversation& conversation, bool quiet) {
  if (quiet) return;
  for (const std::string& line : conversation.placements) std::fprintf(stderr, "varnello: %s\n", line.c_str());
}

// The project an editor opens: every camera an angle, every microphone
// lined up under the cut and heard together.
exports::EditorProject ProjectOf(const PlannedConversation& planned) {
  const speakers::Conversation& conversation = planned.conversation;
  std::vector<exports::MediaFile> cameras;
  for (const speakers::PlacedCamera& camera : conversation.cameras)
    cameras.push_back(exports::PlacedCameraFile(camera.path, camera.file_info, camera.clip, camera.start,
                                                camera.tolerance, camera.file_width, camera.file_height));
  std::vector<exports::SoundRecording> recordings;
  for (const speakers::PlacedMicrophone& microphone : conversation.microphones)
    recordings.push_back(exports::PlacedRecording(microphone.path, microphone.file_channels, microphone.file_rate,
                                                  microphone.file_samples, microphone.start, microphone.channels,
                                                  true));
  // The exporter takes the cut as a switch report, so the speakers' plan is converted first. The
  // lists of cameras and recordings were built for this one project and are moved into it.
  return exports::ConversationProject(std::move(cameras), std::move(recordings),
                                      speakers::SwitchReportOf(planned.report),
                                      conversation.first.clip1_tags.field_order);
}

// The output's sound (--sound): every microphone mixed by default; the
// first camera's own with "clip1". Refuses "control", which names a
// two-camera render's recording.
bool MixesMicrophones(const CommonOptions& common) {
  if (common.inputs.sound == "control")
    throw std::invalid_argument(
        "--sound control is for two cameras: a conversation's output carries every microphone mixed, or with "
        "--sound clip1 the first camera's own sound");
  // With no --sound the string is empty, which is not "clip1", so mixing is the default.
  return common.inputs.sound != "clip1";
}

}  // namespace

void RunConversationReport(const ReportOptions& options) {
  const exports::ExportFormat& format = FormatFor(options);
  MixesMicrophones(options.common);  // --sound control names no sound of a conversation's
  timeline::InputOptions inputs = options.common.inputs;
  inputs.pictures_unread = true;  // the plan decodes no picture
  // Every microphone is decoded on every core at once: what their decoders
  // free goes back, not into each thread's heap.
  ReturnLargeBlocksWhenFreed();
  const PlannedConversation planned = PlanConversation(options.common, inputs, false);
  const bool to_file = !options.output.empty() && options.output != "-";
  // Made after the planning because it needs the paths of the opened inputs, to hold the output
  // against them.
  output::OutputFile output(to_file ? options.output : "-", PathsOf(planned.conversation));
  // Text and JSON are known by the function their format points to. A conversation has writers of
  // its own for these two, which are given the speakers' report itself instead of the switch
  // report made from it.
  const bool text_report = format.from_report == exports::kTextExport.from_report;
  const bool json_report = format.from_report == exports::kJsonExport.from_report;
  // Where the report on standard output does not say how each input was
  // placed, the lines do, as render's and plot's.
  if (to_file || !(text_report || json_report)) TellPlacements(planned.conversation, options.common.quiet);
  std::string text;
  if (text_report)
    text = speakers::FormatSpeakerText(planned.report);
  else if (json_report)
    text = speakers::FormatSpeakerJson(planned.report);
  else if (format.from_report)
    text = format.from_report(speakers::SwitchReportOf(planned.report));
  else {
    // Reached by formats without a from_report function: these are written from a whole project
    // with its media files, which is built just for them.
    const exports::EditorProject project = ProjectOf(planned);
    exports::WarnOfEarlyCuts(project);
    text = format.from_project(project);
  }
  // The text is complete by now, so a formatter that throws does so before Write is called.
  output.Write([&](output::OutputStream& out) { out.Write(text.data(), text.size()); });
  // Goes to standard error and counts cuts, not shots. The string that Counted returns lives until
  // the end of this statement, so its c_str() is still good when fprintf reads it.
  if (to_file && !options.common.quiet)
    std::fprintf(stderr, "wrote %s (%s, %s)\n", options.output.c_str(), format.name,
                 common::Counted(static_cast<int64_t>(speakers::CutPoints(planned.report.plan).size()), "cut")
                     .c_str());
}

void RunConversationPlot(const PlotOptions& options) {
  // Settled from the output's name before the inputs are opened and the microphones decoded.
  const plot::PictureFormat format = plot::PictureFormatOf(options.output);
  timeline::InputOptions inputs = options.common.inputs;
  inputs.pictures_unread = true;
  ReturnLargeBlocksWhenFreed();
  const PlannedConversation planned = PlanConversation(options.common, inputs, false);
  TellPlacements(planned.conversation, options.common.quiet);
  output::OutputFile output(options.output, PathsOf(planned.conversation));
  const VideoInfo& vi = planned.conversation.first.clip1->GetVideoInfo();
  // Stays empty when neither end was given, which leaves the choice of window to the drawing. When
  // just one was given, -1 stands for the other: --from 1:30 alone passes 90 and -1.
  std::optional<plot::FrameWindow> window;
  if (!options.from.empty() || !options.to.empty())
    window = plot::WindowOf(options.from.empty() ? -1 : plot::ParseTimePosition(options.from),
                            options.to.empty() ? -1 : plot::ParseTimePosition(options.to), vi.num_frames,
                            vi.fps_numerator, vi.fps_denominator);
  std::string title = "Varnello";
  // The title still being "Varnello" marks the first camera: a.mp4 and b.mp4 give "Varnello a.mp4
  // / b.mp4".
  for (const std::string& camera : planned.report.cameras) title += (title == "Varnello" ? " " : " / ") + camera;
  output.Write([&](output::OutputStream& out) {
    plot::DrawConversation(planned.report, planned.levels, title, window, out, format);
  });
}

void RunConversationRender(const RenderOptions& options) {
  const output::Container container = ContainerFor(options);
  output::CheckWriterSettings(container, options.writer);  // before the inputs are indexed
  if (options.audio_given) output::CheckAudioChoice(container, options.writer.audio_codec);
  // MixesMicrophones is called first, so that --sound control is refused for y4m too. Y4M carries
  // no sound, so nothing is mixed for it.
  const bool mix = MixesMicrophones(options.common) && container != output::Container::kY4m;
  timeline::InputOptions inputs = options.common.inputs;
  inputs.clip1_sound = !mix;
  inputs.in_order = true;
  inputs.open_output_sound = false;
  // front() needs at least one speaker; the command line comes here just when --speaker was given.
  const std::string& first_camera = options.common.conversation.speakers.front().camera;
  inputs.native_format = OutputPictureFormat(options, container, first_camera);
  // One object shared by the inputs, the recording of the first pass and the writing. It has to be
  // in `inputs` before PlanConversation opens them.
  auto passes = std::make_shared<timeline::RenderPasses>();
  inputs.passes = passes;
  copying::CopyRequest request = CopyRequestOf(options);
  // The microphones' mix is encoded: no camera's sound packets are copied.
  if (mix) request.audio_given = true;
  // The speakers' cameras in their order and the wide one last, where PlanConversation also
  // expects it among the opened cameras.
  std::vector<std::string> camera_paths;
  for (const speakers::SpeakerSource& speaker : options.common.conversation.speakers)
    camera_paths.push_back(speaker.camera);
  if (!options.common.conversation.wide.empty()) camera_paths.push_back(options.common.conversation.wide);
  // The cameras' packets are read beside the indexing and the microphones' measuring.
  copying::CameraReadings readings = copying::StartReadingCameras(request, container, camera_paths);
  // `inputs` is copied, not moved, because its native_format is read again below for the writer.
  const PlannedConversation planned = PlanConversation(options.common, inputs, mix);
  const speakers::Conversation& conversation = planned.conversation;
  TellPlacements(conversation, options.common.quiet);
  output::OutputFile output(options.output, PathsOf(conversation));
  const bool progress = common::ProgressWanted(options.common.quiet);
  frameserver::ScriptEnvironment env;
  std::vector<PClip> clips;
  for (const speakers::PlacedCamera& camera : conversation.cameras) {
    const VideoInfo& own = camera.clip->GetVideoInfo();
    const VideoInfo& first = conversation.cameras.front().clip->GetVideoInfo();
    // The output has one size and pixel format, whichever camera is shown, so a camera that
    // differs from the first is refused before any frame is written. A 1280x720 camera beside a
    // first one of 1920x1080 stops here unless the inputs were scaled.
    if (own.width != first.width || own.height != first.height || own.pixel_type != first.pixel_type)
      throw std::runtime_error(camera.path + ": its pictures are " + std::to_string(own.width) + "x" +
                               std::to_string(own.height) + ", the first camera's " + std::to_string(first.width) +
                               "x" + std::to_string(first.height) +
                               (own.pixel_type != first.pixel_type ? " in another pixel format" : "") +
                               ": give --scale to fit every camera into the first camera's frame");
    clips.push_back(camera.clip);
  }
  // PClip counts references and owns the new object from here on. The plan it is given has already
  // been through CoverPlan.
  const PClip shown = new speakers::PlannedCameras(clips, planned.report.plan.cameras);
  // The first pass: each camera records what the plan shows of it.
  const speakers::PlannedFrames frames = speakers::RecordPlannedFrames(&env, shown, *passes);
  // Needs the frames recorded just above to know what is shown of each camera. The readings are
  // handed over for good and must not be used after this.
  copying::SmartRender smart(request, container, conversation.first, speakers::CopyCamerasOf(conversation.cameras),
                             frames.sources, frames.frames, std::move(readings));
  copying::EndFirstPass(*passes, smart, static_cast<int>(conversation.cameras.size()));
  // A copy, since the options are const; tags, timecode and sample depth come from the opened
  // inputs and could not be filled in earlier.
  output::WriterSettings writer = options.writer;
  writer.tags = conversation.first.clip1_tags;
  writer.native_format = inputs.native_format;
  writer.timecode = timeline::OutputTimecode(conversation.first);
  // Without a mix, the clip that was recorded is also the one written. With one, MicrophoneMix is
  // built around that same clip.
  PClip clip = shown;
  std::vector<std::string> names;
  if (mix) {
    std::vector<PClip> sounds;
    for (const speakers::PlacedMicrophone& microphone : conversation.microphones) {
      // Present because the planning was told to keep the microphones, by the same `mix`. Sounds
      // and names are filled together, so that each name has the index of its sound.
      sounds.push_back(microphone.sound);
      names.push_back(microphone.name);
    }
    try {
      clip = new speakers::MicrophoneMix(shown, sounds, names);
    } catch (const std::runtime_error& e) {
      // Adds the way out to the mix's own message: the first camera's sound needs no mixing.
      throw std::runtime_error(std::string(e.what()) + "; give --sound clip1 for the first camera's own");
    }
    writer.sample_bits = 16;
  } else {
    writer.sample_bits = conversation.first.clip1_sample_bits;
  }
  // Called once the writer's tags and timecode are set, and before the writing starts.
  WarnOfTagsLost(options, container, writer);
  WriteRender(&env, clip, output, smart, container, writer, progress, *passes);
  const VideoInfo& vi = clip->GetVideoInfo();
  std::string sound;
  if (vi.HasAudio() && container != output::Container::kY4m) {
    // The encoder is named from the settings as SettingsFor adapts them to the container, not from
    // the user's own.
    output::WriterSettings settings = output::SettingsFor(container, writer);
    const std::string encoder = output::AudioEncoderName(container, settings);
    // The names were collected for the mix, so their number is that of the microphones mixed. For
    // the camera's own sound, CopiesSound() is asked just when a smart render is possible at all;
    // otherwise the sound counts as encoded.
    sound = mix ? "sound: " + common::Counted(static_cast<int64_t>(names.size()), "microphone") +
                      " mixed, encoded as " + encoder + "\n"
                : "sound: " + first_camera + "'s own, " +
                      (smart.possible() && smart.CopiesSound() ? std::string("copied") : "encoded as " + encoder) +
                      "\n";
  }
  // Gives the number of shots, where the report's closing line gives the number of cuts.
  TellWritten(options, vi, ", " + common::Counted(static_cast<int64_t>(planned.report.plan.shots.size()), "shot"),
              sound, smart);
}

}  // namespace cli::app
