#include "cli/analysis.h"
#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/progress_clip.h"
#include "cli/render.h"

namespace cli {

void RunRender(const RenderOptions& options) {
  const Container container = ContainerOf(options.output);
  InputOptions inputs_options = options.common.inputs;
  inputs_options.clip1_sound = true;
  inputs_options.in_order = true;
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  OutputFile output(options.output, inputs.paths);
  const bool progress = ProgressWanted(options.common.quiet);
  PClip control(new ProgressClip(inputs.control, progress));
  const Tuning tuning = WithThreshold(options.common.tuning, ThresholdFor(options.common.threshold));
  PClip filter = CallVarnello(env, inputs.clip1, inputs.clip2, control, tuning);
  output.Write([&](const std::string& path) { Render(&env, filter, path, container, options.writer, progress); });
}

}  // namespace cli
