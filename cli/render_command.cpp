#include <cstdio>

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
  PClip filter = CallVarnello(env, inputs.clip1, inputs.clip2, control, options.common.tuning);
  WriterSettings writer = options.writer;
  writer.tags = inputs.clip1_tags;
  if (writer.tags.rotation % 360 != 0 && container != Container::kMp4)
    std::fprintf(stderr,
                 "varnello: warning: %s: this format does not carry clip1's display rotation (%d degrees); "
                 ".mp4 does\n",
                 options.output.c_str(), (writer.tags.rotation % 360 + 360) % 360);
  output.Write([&](const std::string& path) { Render(&env, filter, path, container, writer, progress); });
}

}  // namespace cli
