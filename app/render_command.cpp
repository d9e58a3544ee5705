#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/analysis.h"
#include "analysis/planned_clip.h"
#include "analysis/run_shots.h"
#include "app/commands.h"
#include "app/output_sound_lines.h"
#include "app/render_setup.h"
#include "common/progress.h"
#include "copying/smart_render.h"
#include "frameserver/audio_dub_clip.h"
#include "index/index_cache.h"
#include "output/native_format.h"
#include "output/output_file.h"
#include "output/writer_checks.h"
#include "timeline/output_timecode.h"
#include "timeline/render_passes.h"

namespace cli::app {
namespace {

// The filter's pictures with the output's sound: the control recording's
// own where the output carries it, else clip1's as the filter passes it on.
// Sets the writer's depth for it, and keeps its LPCM where no codec is asked.
PClip WithOutputSound(const PClip& filter, const timeline::Inputs& inputs, const RenderOptions& options,
                      output::WriterSettings& writer) {
  if (!inputs.sound) {
    writer.sample_bits = inputs.clip1_sample_bits;
    return filter;
  }
  writer.sample_bits = inputs.sound_sample_bits;
  writer.keep_pcm = !options.audio_given && SoundIsLpcm(inputs.paths[2], 1);
  return new frameserver::AudioDubClip(filter, inputs.sound);
}

// What render says of the sound it wrote: its source, and the lossy codec
// that LPCM became. "" where the output has no sound.
std::string SoundSaid(const timeline::Inputs& inputs, const VideoInfo& vi, output::Container container,
                      const output::WriterSettings& writer, bool copied, const RenderOptions& options) {
  if (!vi.HasAudio() || container == output::Container::kY4m) return "";
  output::WriterSettings settings = output::SettingsFor(container, writer);
  settings.sample_bits = output::SampleBitsOf(vi, settings);
  const std::string encoder = output::AudioEncoderName(container, settings);
  if (!copied) {
    const bool lpcm = inputs.sound_of_control ? SoundIsLpcm(inputs.paths[2], 1)
                                              : SoundIsLpcm(inputs.paths[0], options.common.inputs.audio_track);
    const std::string note =
        lpcm ? LpcmTurnedNote(inputs.paths[inputs.sound_of_control ? 2 : 0], options.output, encoder) : "";
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  }
  return SoundLine(inputs, copied, encoder) + "\n";
}

}  // namespace

void RunRender(const RenderOptions& options) {
  const output::Container container = ContainerFor(options);
  output::CheckWriterSettings(container, options.writer);  // before the inputs are indexed
  if (options.audio_given) output::CheckAudioChoice(container, options.writer.audio_codec);
  timeline::InputOptions inputs_options = options.common.inputs;
  inputs_options.clip1_sound = true;
  inputs_options.in_order = true;
  inputs_options.open_output_sound = container != output::Container::kY4m;  // YUV4MPEG2 carries no sound
  inputs_options.native_format = OutputPictureFormat(options, container, options.common.inputs.clip1);
  auto passes = std::make_shared<timeline::RenderPasses>();
  inputs_options.passes = passes;
  index::ShowIndexingProgress(common::ProgressWanted(options.common.quiet));
  // A render that may copy reads the cameras' packets beside the indexing and the first pass.
  const copying::CopyRequest copy_request = CopyRequestOf(options);
  copying::CameraReadings readings = copying::StartReadingCameras(copy_request, container);
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const timeline::Inputs& inputs = session.inputs;
  output::OutputFile output(options.output, inputs.paths);
  const bool progress = common::ProgressWanted(options.common.quiet);
  // One filter for the whole render. Its first pass over every frame scans
  // the control (measuring it as report does, or after "auto" measured it)
  // while the cameras only record what is asked of them; the render then
  // asks it again, and each camera's file decodes ahead exactly those frames.
  const analysis::Analysis analysis =
      analysis::AnalyseOver(env, inputs.clip1, inputs.clip2, inputs.control, options.common.tuning,
                            options.common.threshold, progress, inputs.sound_options);
  // The shots the output shows: where they are not the filter's, the cameras
  // record again what the shown clip asks of them.
  const analysis::ShotPlan shots = analysis::ShotsOf(analysis, inputs, options.common.min_shot);
  const analysis::PlannedOutput shown = analysis::OutputOfPlan(&env, analysis, inputs, shots, *passes);
  // Copies the cameras' packets between cuts where it can (copying/smart_render.h).
  copying::SmartRender smart(copy_request, container, inputs, shown.tags.sources, shown.tags.frames,
                             std::move(readings));
  // A render that copies asks the cameras only for the frames it re-encodes.
  copying::EndFirstPass(*passes, smart, 2);
  output::WriterSettings writer = options.writer;
  writer.tags = inputs.clip1_tags;
  writer.native_format = inputs_options.native_format;
  const PClip filter = WithOutputSound(shown.clip, inputs, options, writer);
  writer.timecode = timeline::OutputTimecode(inputs);
  WarnOfTagsLost(options, container, writer);
  WriteRender(&env, filter, output, smart, container, writer, progress, *passes);
  const VideoInfo& vi = filter->GetVideoInfo();
  TellWritten(options, vi, "",
              SoundSaid(inputs, vi, container, writer, smart.possible() && smart.CopiesSound(), options), smart);
}

}  // namespace cli::app
