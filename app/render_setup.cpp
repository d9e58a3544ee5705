/*
 * Carries a render from its options to the lines printed at its end. RunRender first takes the
 * container, since the picture format and the copying depend on it, and builds the copy request.
 * Once the writer settings hold clip1's tags it calls WarnOfTagsLost, then WriteRender, then
 * TellWritten. These functions keep no state of their own: the settings, the SmartRender and the
 * passes are handed from call to call.
 */
#include "app/render_setup.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/counted.h"
#include "export/switch_report.h"
#include "output/native_format.h"
#include "output/output_file.h"
#include "output/render.h"
#include "output/writer_checks.h"
#include "probe/picture_tags.h"

namespace cli::app {

output::Container ContainerFor(const RenderOptions& options) {
  if (options.output != "-") {
    if (!options.pipe_container.empty())
      throw std::invalid_argument("--container is for -o -: a file's extension names its container");
    return output::ContainerOf(options.output);
  }
  if (options.pipe_container == "mkv") return output::Container::kMatroska;
  if (options.pipe_container == "nut") return output::Container::kNut;
  // Reached when --container is absent, and equally for a name other than mkv or nut.
  return output::Container::kY4m;
}

frameserver::HandedFormat OutputPictureFormat(const RenderOptions& options, output::Container container,
                                              const std::string& first_camera) {
  // Returns before the first camera's file is looked at, so a given pixel type also means no loss
  // warning.
  if (options.common.inputs.pixel_type_given) return frameserver::HandedFormat();
  const int stored = output::StoredPixelFormat(first_camera);
  // The stored format is matched against what the encoder takes under these writer settings; an
  // empty loss means nothing needs saying.
  const frameserver::HandedFormat handed =
      output::HandedThroughFormat(stored, output::FormatsTaken(container, options.writer));
  const std::string loss = output::FormatLoss(stored, handed);
  if (!loss.empty())
    std::fprintf(stderr, "varnello: warning: %s: written %s, the nearest that %s here takes\n",
                 first_camera.c_str(), loss.c_str(),
                 container == output::Container::kY4m
                     ? "YUV4MPEG2"
                     : output::VideoEncoderName(output::SettingsFor(container, options.writer)));
  return handed;
}

// Holds options.writer as given. RunRender sets tags, sample depth and timecode later on its own
// copy, which reaches smart through WriteRender.
copying::CopyRequest CopyRequestOf(const RenderOptions& options) {
  copying::CopyRequest request;
  request.output = options.output;
  request.writer = options.writer;
  request.inputs = options.common.inputs;
  request.reencode = options.reencode;
  request.audio_given = options.audio_given;
  return request;
}

void WarnOfTagsLost(const RenderOptions& options, output::Container container, const output::WriterSettings& writer) {
  // Whole turns need no warning. In C++ the remainder keeps its sign, so the message adds 360 and
  // reduces again: -90 is told as 270, and 450 as 90.
  if (writer.tags.rotation % 360 != 0 && container != output::Container::kMp4 && container != output::Container::kMov)
    std::fprintf(stderr,
                 "varnello: warning: %s: this format does not carry clip1's display rotation (%d degrees); "
                 ".mp4 and .mov do\n",
                 options.output.c_str(), (writer.tags.rotation % 360 + 360) % 360);
  if (probe::IsInterlaced(writer.tags.field_order) && container == output::Container::kWebm)
    std::fprintf(stderr,
                 "varnello: warning: %s: WebM says the pictures are interlaced but not which field comes first "
                 "(clip1's: %s); .mkv and .mp4 do\n",
                 options.output.c_str(), probe::TopFieldShownFirst(writer.tags.field_order) ? "top" : "bottom");
}

void WriteRender(IScriptEnvironment* env, const PClip& clip, output::OutputFile& output, copying::SmartRender& smart,
                 output::Container container, const output::WriterSettings& writer, bool show_progress,
                 const timeline::RenderPasses& passes) {
  // One choice for the whole output. smart.Write takes no container because RunRender gave it when
  // building smart.
  output.Write([&](output::OutputStream& out) {
    if (smart.possible())
      smart.Write(env, clip, out, writer, show_progress);
    else
      output::Render(env, clip, out, container, writer, show_progress);
  });
  // Asked only after the write has returned, as the writing is what requests the frames; if it
  // throws, none of these lines appear.
  for (const std::string& warning : passes.OffPlanWarnings())
    std::fprintf(stderr, "varnello: warning: %s\n", warning.c_str());
  const char* wanted = std::getenv("VARNELLO_PLAN_REPORT");
  // The null test must come first, since a std::string cannot be built from a null pointer. Only
  // the exact value 1 turns the reports on.
  if (!wanted || std::string(wanted) != "1") return;
  for (const std::string& line : passes.PlanReport()) std::fprintf(stderr, "varnello: plan: %s\n", line.c_str());
  for (const std::string& line : passes.DecodeReport()) std::fprintf(stderr, "varnello: decoded: %s\n", line.c_str());
}

void TellWritten(const RenderOptions& options, const VideoInfo& vi, const std::string& details,
                 const std::string& sound, const copying::SmartRender& smart) {
  // 250 frames at 25/1 give "250 frames, 00:00:10.000". The sound text follows the newline, so an
  // empty one adds no line.
  const std::string wrote = "wrote " + (options.output == "-" ? std::string("standard output") : options.output) +
                            " (" + common::Counted(vi.num_frames, "frame") + ", " +
                            exports::Timecode(vi.num_frames, vi.fps_numerator, vi.fps_denominator) + details + ")\n" +
                            sound;
  // On a pipe the copying summary is left out too.
  if (options.output == "-")
    std::fputs(wrote.c_str(), stderr);
  else
    output::WriteToStandardOutput(wrote + (smart.possible() ? smart.Summary() + "\n" : ""));
}

}  // namespace cli::app
