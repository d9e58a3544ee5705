// varnello: runs the Varnello filter on media files.
#include "app/command_line.h"
#include "common/standard_descriptors.h"
#include "libav/libav_log.h"

int main(int argc, char** argv) {
  cli::common::HoldClosedStandardDescriptors();  // before anything is opened
  cli::libav::InstallLibavLog();
  return cli::app::RunCommandLine(argc, argv);
}
