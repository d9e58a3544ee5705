// varnello: runs the Varnello filter on media files.
#include "cli/command_line.h"
#include "cli/libav_log.h"

int main(int argc, char** argv) {
  cli::InstallLibavLog();
  return cli::RunCommandLine(argc, argv);
}
