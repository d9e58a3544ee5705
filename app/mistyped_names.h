// What a mistyped subcommand or option was most likely meant to be, read
// from the command line's own definitions: options added later are known
// without being listed here.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli::app {

// The edit distance of two names: insertions, deletions, substitutions and
// swaps of two neighbouring characters, each counted once.
size_t EditDistance(const std::string& a, const std::string& b);

// The name among `names` nearest to `typed`: within an edit distance of 2,
// or one that starts with it or that it starts with (at least 3 characters
// past the dashes); the nearest by edit distance, the first of equals. ""
// where none is near.
std::string NearestName(const std::string& typed, const std::vector<std::string>& names);

// The line for the first unknown subcommand or long option in `args` (the
// arguments after the program's name), "unknown option --treshold; did you
// mean --threshold?", or "" where every name is known. Options are looked
// up in the subcommand that the arguments name.
std::string UnknownNameLine(CLI::App& app, const std::vector<std::string>& args);

}  // namespace cli::app
