#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/progress_clip.h"
#include "cli/render.h"

namespace cli {

void RunRender(const RenderOptions& options) {
  const Container container = ContainerOf(options.output);
  frameserver::ScriptEnvironment env;
  LoadPlugin(env, PluginPath(options.common.plugin));
  const Inputs inputs = OpenInputs(options.common.inputs);
  OutputFile output(options.output, inputs.paths);
  const bool progress = ProgressWanted(options.common.quiet);
  PClip control(new ProgressClip(inputs.control, progress));
  PClip filter = CallVarnello(env, inputs.clip1, inputs.clip2, control, options.common.tuning);
  output.Write([&](const std::string& path) { Render(&env, filter, path, container, options.writer, progress); });
}

}  // namespace cli
