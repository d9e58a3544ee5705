// A mistyped option or subcommand is answered with the nearest name the
// command line knows; a name near none is answered without a guess.
#include "app/mistyped_names.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::RunVarnello;

// Runs the program with a wrong option or subcommand name and compares its exit code and both
// output streams with what is expected. Two further tests go below the program: one hands
// UnknownNameLine a small command line defined on the spot, the other checks the distance between
// words that EditDistance returns.
struct MistypedCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;  // the whole of standard error
};
// GoogleTest finds this by its signature and shows a failing case by name instead of by its bytes.
void PrintTo(const MistypedCase& c, std::ostream* os) { *os << c.name; }

class Mistyped : public ::testing::TestWithParam<MistypedCase> {};

// The inputs need not exist: the names are told before anything is checked.
TEST_P(Mistyped, IsToldWithTheNearestName) {
  const MistypedCase& c = GetParam();
  const CommandResult r = RunVarnello(c.args);
  EXPECT_EQ(r.exit_code, cli::app::kExitUsage);
  // The table's line gets the program's prefix and a newline, and the whole stream is compared, so
  // any further message on standard error fails the case.
  EXPECT_EQ(r.err, "varnello: " + c.line + "\n");
  EXPECT_EQ(r.out, "");
}

// The cases mark how far a guess reaches: --thresh lacks three letters of --threshold and is still
// matched, while --frobnicate is only pointed to the help. A value joined with = is left out of
// the message. For --speaker ahead of the subcommand, the answer names the subcommand that
// follows, or render, report and plot together when none does.
INSTANTIATE_TEST_SUITE_P(
    Names, Mistyped,
    ::testing::Values(MistypedCase{"missing_letter",
                                   {"render", "a.mkv", "b.mkv", "--treshold", "-30dB", "-o", "o.mkv"},
                                   "unknown option --treshold; did you mean --threshold?"},
                      MistypedCase{"with_its_value",
                                   {"report", "a.mkv", "b.mkv", "--ofset2=1.5"},
                                   "unknown option --ofset2; did you mean --offset2?"},
                      MistypedCase{"swapped_letters",
                                   {"plot", "a.mkv", "b.mkv", "--form", "3", "-o", "t.png"},
                                   "unknown option --form; did you mean --from?"},
                      MistypedCase{"cut_short",
                                   {"report", "a.mkv", "b.mkv", "--thresh", "auto"},
                                   "unknown option --thresh; did you mean --threshold?"},
                      MistypedCase{"far_from_any",
                                   {"render", "a.mkv", "b.mkv", "--frobnicate", "-o", "o.mkv"},
                                   "unknown option --frobnicate (varnello render --help lists the options)"},
                      MistypedCase{"subcommand",
                                   {"rendr", "a.mkv", "b.mkv", "-o", "o.mkv"},
                                   "unknown subcommand rendr; did you mean render?"},
                      MistypedCase{"subcommand_swapped", {"reprot"}, "unknown subcommand reprot; did you mean report?"},
                      MistypedCase{"subcommand_far_from_any",
                                   {"frobnicate"},
                                   "unknown subcommand frobnicate: give render, report, plot or demo"},
                      MistypedCase{"speaker_mistyped",
                                   {"report", "--speakr", "a.mkv=a.wav", "--speaker", "b.mkv"},
                                   "unknown option --speakr; did you mean --speaker?"},
                      MistypedCase{"wide_mistyped",
                                   {"render", "--speaker", "a.mkv", "--speaker", "b.mkv", "--wides", "w.mkv"},
                                   "unknown option --wides; did you mean --wide?"},
                      MistypedCase{"speaker_before_the_subcommand",
                                   {"--speaker", "a.mkv=a.wav", "report", "--speaker", "b.mkv"},
                                   "unknown option --speaker before the subcommand; did you mean varnello report "
                                   "--speaker?"},
                      MistypedCase{"speaker_mistyped_without_a_subcommand",
                                   {"--speakers", "a.mkv=a.wav"},
                                   "unknown option --speakers before the subcommand; did you mean varnello "
                                   "render|report|plot --speaker?"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options are read from the command line's definitions as they are.
TEST(MistypedNames, ComeFromTheSubcommandsOwnOptions) {
  // The subcommand and its options exist nowhere but in this test, so a right suggestion can come
  // only from the definitions passed in.
  CLI::App app;
  std::string value;
  CLI::App* command = app.add_subcommand("cut");
  command->add_option("--min-shot", value);
  command->add_option("--stretch", value);
  EXPECT_EQ(cli::app::UnknownNameLine(app, {"cut", "--min-shots", "2"}),
            "unknown option --min-shots; did you mean --min-shot?");
  EXPECT_EQ(cli::app::UnknownNameLine(app, {"cut", "--strech"}), "unknown option --strech; did you mean --stretch?");
  // Words after a bare -- are positional, so the second --strech is not taken for an option; an
  // empty line means that no unknown name was found.
  EXPECT_EQ(cli::app::UnknownNameLine(app, {"cut", "--stretch", "--", "--strech"}), "");
}

TEST(MistypedNames, EditDistanceCountsSwapsOnce) {
  EXPECT_EQ(cli::app::EditDistance("threshold", "treshold"), 1u);
  // Two neighbouring letters swapped cost 1; counted as two replacements they would cost 2.
  EXPECT_EQ(cli::app::EditDistance("from", "form"), 1u);
  EXPECT_EQ(cli::app::EditDistance("render", "redner"), 1u);
  // Against an empty word the distance is the other word's length, here four insertions.
  EXPECT_EQ(cli::app::EditDistance("", "plot"), 4u);
  // Replace k by s and e by i, then add g: three edits.
  EXPECT_EQ(cli::app::EditDistance("kitten", "sitting"), 3u);
}

}  // namespace
