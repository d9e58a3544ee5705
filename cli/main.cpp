// varnello: runs the Varnello filter on media files.
#include "cli/command_line.h"

int main(int argc, char** argv) { return cli::RunCommandLine(argc, argv); }
