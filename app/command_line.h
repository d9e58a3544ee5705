// The varnello command line: subcommands, their options and exit codes.
#pragma once

namespace cli::app {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Parses the arguments, runs the subcommand and returns the exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace cli::app
