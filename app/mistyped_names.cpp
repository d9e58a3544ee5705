#include "app/mistyped_names.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <numeric>

namespace cli::app {
namespace {

constexpr size_t kNearest = 2;      // the most edits a suggestion may be away
constexpr size_t kLeastPrefix = 3;  // the fewest characters a prefix match needs, past the dashes

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

size_t DashesOf(const std::string& name) { return std::min(name.find_first_not_of('-'), name.size()); }

// Either starts with the other, the shorter long enough to mean something.
bool PrefixMatch(const std::string& typed, const std::string& name) {
  const std::string& shorter = typed.size() < name.size() ? typed : name;
  const std::string& longer = typed.size() < name.size() ? name : typed;
  return shorter.size() >= DashesOf(shorter) + kLeastPrefix && StartsWith(longer, shorter);
}

// The long option's name as typed, without a value given after "=".
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

std::vector<std::string> LongOptionsOf(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

std::string UnknownLine(const std::string& kind, const std::string& typed, const std::vector<std::string>& names,
                        const std::string& otherwise) {
  const std::string nearest = NearestName(typed, names);
  return "unknown " + kind + " " + typed + (nearest.empty() ? otherwise : "; did you mean " + nearest + "?");
}

// The first long option in args[from...] that `command` does not know, up to "--".
std::string UnknownOptionLine(const CLI::App& command, const std::vector<std::string>& args, size_t from,
                              const std::string& help) {
  for (size_t i = from; i < args.size() && args[i] != "--"; ++i) {
    if (args[i].size() <= 2 || !StartsWith(args[i], "--")) continue;
    const std::string name = OptionName(args[i]);
    if (!command.get_option_no_throw(name))
      return UnknownLine("option", name, LongOptionsOf(command), " (" + help + " lists the options)");
  }
  return "";
}

// A subcommand's option (or one near it) given before the subcommand:
// "unknown option --speaker before the subcommand; did you mean varnello
// render|report|plot --speaker?", the subcommand named later where one is;
// "" where no subcommand has one near it.
std::string BeforeSubcommandLine(CLI::App& app, const std::string& typed, const std::vector<std::string>& args,
                                 size_t from) {
  const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
  std::vector<CLI::App*> named;
  for (size_t i = from; i < args.size() && named.empty() && args[i] != "--"; ++i)
    for (CLI::App* command : commands)
      if (command->get_name() == args[i]) named.push_back(command);
  if (named.empty()) named = commands;
  std::string nearest;
  size_t distance = 0;
  for (CLI::App* command : named) {
    const std::string name = NearestName(typed, LongOptionsOf(*command));
    if (!name.empty() && (nearest.empty() || EditDistance(typed, name) < distance))
      nearest = name, distance = EditDistance(typed, name);
  }
  if (nearest.empty()) return "";
  std::string having;
  for (CLI::App* command : named)
    if (command->get_option_no_throw(nearest)) having += (having.empty() ? "" : "|") + command->get_name();
  return "unknown option " + typed + " before the subcommand; did you mean varnello " + having + " " + nearest + "?";
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
  // Rows of the table for the last two characters of `a` and this one.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  std::iota(last.begin(), last.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::string NearestName(const std::string& typed, const std::vector<std::string>& names) {
  std::string nearest;
  size_t nearest_distance = 0;
  for (const std::string& name : names) {
    const size_t distance = EditDistance(typed, name);
    if (distance > kNearest && !PrefixMatch(typed, name)) continue;
    if (nearest.empty() || distance < nearest_distance) nearest = name, nearest_distance = distance;
  }
  return nearest;
}

std::string UnknownNameLine(CLI::App& app, const std::vector<std::string>& args) {
  const std::string program = "varnello";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return "";
    if (StartsWith(arg, "-")) {
      // Before the subcommand only the program's own options (--help, --version).
      if (StartsWith(arg, "--") && arg.size() > 2 && !app.get_option_no_throw(OptionName(arg))) {
        const std::string typed = OptionName(arg);
        if (NearestName(typed, LongOptionsOf(app)).empty()) {
          const std::string line = BeforeSubcommandLine(app, typed, args, i + 1);
          if (!line.empty()) return line;
        }
        return UnknownLine("option", typed, LongOptionsOf(app), " (" + program + " --help lists them)");
      }
      continue;
    }
    const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
    std::vector<std::string> names;
    for (CLI::App* command : commands) {
      if (command->get_name() == arg) return UnknownOptionLine(*command, args, i + 1, program + " " + arg + " --help");
      names.push_back(command->get_name());
    }
    std::string known;
    for (size_t n = 0; n < names.size(); ++n) known += (n == 0 ? "" : n + 1 == names.size() ? " or " : ", ") + names[n];
    return UnknownLine("subcommand", arg, names, ": give " + known);
  }
  return "";
}

}  // namespace cli::app
