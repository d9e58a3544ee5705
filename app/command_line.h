// The varnello command line: subcommands, their options and exit codes.
#pragma once

#include <functional>

namespace cli::app {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Runs a subcommand; its failure becomes one line on stderr and an exit
// code. Running out of memory says what the subcommand was `doing`
// ("rendering").
int RunReportingFailure(const char* doing, const std::function<void()>& command);

// Parses the arguments, runs the subcommand and returns the exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace cli::app
