#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/progress_clip.h"
#include "cli/render.h"
#include "cli/writer_checks.h"

namespace cli {

void RunRender(const RenderOptions& options) {
  const Container container = ContainerOf(options.output);
  CheckWriterSettings(container, options.writer);  // before the inputs are indexed
  InputOptions inputs_options = options.common.inputs;
  inputs_options.clip1_sound = true;
  inputs_options.in_order = true;
  Session session(options.common.plugin, inputs_options);
  frameserver::ScriptEnvironment& env = session.env;
  const Inputs& inputs = session.inputs;
  OutputFile output(options.output, inputs.paths);
  const bool progress = ProgressWanted(options.common.quiet);
  PClip control(new ProgressClip(inputs.control, progress));
  PClip filter = CallVarnello(env, inputs.clip1, inputs.clip2, control, options.common.tuning);
  output.Write([&](OutputStream& out) { Render(&env, filter, out, container, options.writer, progress); });
}

}  // namespace cli
