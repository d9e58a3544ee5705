#include <cstdio>
#include <stdexcept>

#include "cli/analysis.h"
#include "cli/commands.h"
#include "cli/counted.h"
#include "cli/ffms_clip.h"
#include "cli/index_cache.h"
#include "cli/native_format.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/progress_clip.h"
#include "cli/render.h"
#include "cli/render_schedule.h"
#include "cli/smart_render.h"
#include "cli/writer_checks.h"

namespace cli {
namespace {

// A file's extension names its container; a pipe's is --container's.
Container ContainerFor(const RenderOptions& options) {
  if (options.output != "-") {
    if (!options.pipe_container.empty())
      throw std::invalid_argument("--container is for -o -: a file's extension names its container");
    return ContainerOf(options.output);
  }
  if (options.pipe_container == "mkv") return Container::kMatroska;
  if (options.pipe_container == "nut") return Container::kNut;
  return Container::kY4m;
}

// The format clip1's and clip2's pictures are handed through in: clip1's
// own where the encoder takes it, unless --pixel-type names the output's.
// Says in one line what of clip1's chroma or depth the encoder cannot hold.
int OutputPictureFormat(const RenderOptions& options, Container container) {
  if (options.common.inputs.pixel_type_given) return -1;
  const int stored = StoredPixelFormat(options.common.inputs.clip1);
  const int handed = HandedThroughFormat(stored, FormatsTaken(container, options.writer));
  const std::string loss = FormatLoss(stored, handed);
  if (!loss.empty())
    std::fprintf(stderr, "varnello: warning: %s: written %s, the nearest that %s here takes\n",
                 options.common.inputs.clip1.c_str(), loss.c_str(),
                 container == Container::kY4m ? "YUV4MPEG2" : VideoEncoderName(SettingsFor(container, options.writer)));
  return handed;
}

const char* FieldOrderText(int field_order) {
  if (!IsInterlaced(field_order)) return "progressive";
  return TopFieldShownFirst(field_order) ? "interlaced, top field first" : "interlaced, bottom field first";
}

// Says in one line where clip2's pictures are interlaced and clip1's not (or
// the other way round), or their fields come in the other order: the output
// has clip1's field order throughout.
void WarnOfOtherFieldOrder(const Inputs& inputs) {
  if (!inputs.files[1]) return;
  const int first = inputs.clip1_tags.field_order, second = inputs.files[1]->picture_tags().field_order;
  if (first == 0 || second == 0) return;  // not known
  if (IsInterlaced(first) == IsInterlaced(second) &&
      (!IsInterlaced(first) || TopFieldShownFirst(first) == TopFieldShownFirst(second)))
    return;
  std::fprintf(stderr, "varnello: warning: %s: %s, clip1 %s: the output takes clip1's field order\n",
               inputs.paths[1].c_str(), FieldOrderText(second), FieldOrderText(first));
}

}  // namespace

void RunRender(const RenderOptions& options) {
  const Container container = ContainerFor(options);
  CheckWriterSettings(container, options.writer);  // before the inputs are indexed
  InputOptions inputs_options = options.common.inputs;
  inputs_options.clip1_sound = true;
  inputs_options.in_order = true;
  inputs_options.native_format = OutputPictureFormat(options, container);
  ShowIndexingProgress(ProgressWanted(options.common.quiet));
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  OutputFile output(options.output, inputs.paths);
  const bool progress = ProgressWanted(options.common.quiet);
  PClip control(new ProgressClip(inputs.control, progress));
  // Only "auto" needs the noise floor, and so a pass over the control first.
  const bool automatic = options.common.threshold.kind == ThresholdChoice::Kind::kAuto;
  const ControlLevels measured = automatic ? MeasureControl(inputs.control, &env, progress) : ControlLevels{};
  const Tuning tuning =
      WithThreshold(options.common.tuning, ThresholdFor(options.common.threshold, automatic ? &measured : nullptr));
  // The filter's choices are worked out first, with stand-in cameras, so
  // that each camera decodes ahead the frames it will show; the filter
  // then reads the control a second time.
  const std::vector<int> sources = SourcesPerFrame(env, inputs, tuning, progress);
  // Copies the cameras' packets between cuts where it can (smart_render.h).
  SmartRender smart(options, container, inputs, sources);
  if (!smart.possible()) PlanCameraReads(inputs, sources);
  PClip filter = CallVarnello(env, inputs.clip1, inputs.clip2, control, tuning);
  WriterSettings writer = options.writer;
  writer.tags = inputs.clip1_tags;
  writer.native_format = inputs_options.native_format;
  writer.sample_bits = inputs.clip1_sample_bits;
  if (writer.tags.rotation % 360 != 0 && container != Container::kMp4 && container != Container::kMov)
    std::fprintf(stderr,
                 "varnello: warning: %s: this format does not carry clip1's display rotation (%d degrees); "
                 ".mp4 and .mov do\n",
                 options.output.c_str(), (writer.tags.rotation % 360 + 360) % 360);
  WarnOfOtherFieldOrder(inputs);
  if (IsInterlaced(writer.tags.field_order) && container == Container::kWebm)
    std::fprintf(stderr,
                 "varnello: warning: %s: WebM says the pictures are interlaced but not which field comes first "
                 "(clip1's: %s); .mkv and .mp4 do\n",
                 options.output.c_str(), TopFieldShownFirst(writer.tags.field_order) ? "top" : "bottom");
  output.Write([&](OutputStream& out) {
    if (smart.possible())
      smart.Write(&env, filter, out, writer, progress);
    else
      Render(&env, filter, out, container, writer, progress);
  });
  // As demo does; standard output may be the video itself.
  const VideoInfo& vi = filter->GetVideoInfo();
  std::fprintf(options.output == "-" ? stderr : stdout, "wrote %s (%s, %s)\n",
               options.output == "-" ? "standard output" : options.output.c_str(),
               Counted(vi.num_frames, "frame").c_str(),
               Timecode(vi.num_frames, vi.fps_numerator, vi.fps_denominator).c_str());
  if (smart.possible()) std::printf("%s\n", smart.Summary().c_str());
}

}  // namespace cli
