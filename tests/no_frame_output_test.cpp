// An output of no frame is refused with one line that says why, and nothing
// is written: a render, a report or a plot of nothing is no result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

class NoFrameOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 50, 64, 48);  // 2 s
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 50, 64, 48);
  }
  static void TearDownTestSuite() { delete media; }
  // Static because GoogleTest makes a new fixture object for each test, while the cameras are
  // written once. As a pointer it is built and destroyed with the suite, not at program start and
  // exit.
  static MediaFolder* media;
};
MediaFolder* NoFrameOutput::media = nullptr;

TEST_F(NoFrameOutput, IsRefusedWithItsCauseAndLeavesNothing) {
  const std::string cam1 = media->Path("cam1.mkv"), cam2 = media->Path("cam2.mkv");
  // The two sound alike: the offset is said to be wrong before the refusal.
  const std::string no_shared_time =
      "varnello: warning: clip2's sound matches clip1's 100.000 s earlier than placed; give --offset2 0 or --sync\n"
      "varnello: --trim leaves no frame: the inputs share less than half a frame's "
      "time at 25 fps (" +
      cam1 + " 0.000 to 2.000 s, " + cam2 + " 100.000 to 102.000 s, on clip1's timeline)\n";
  const std::string too_short =
      "varnello: " + cam1 + ": lasts 2.000 s, less than half a frame at 0.1 fps: the output would have no frame\n";
  const struct {
    const char* name;
    std::vector<std::string> args;  // after the cameras
    const char* output;             // "" for standard output
    std::string err;
  } cases[] = {
      {"render --trim", {"render", "--offset2", "100", "--trim"}, "z.mkv", no_shared_time},
      {"render --trim to a pipe", {"render", "--offset2", "100", "--trim"}, "-", no_shared_time},
      {"report --trim", {"report", "--offset2", "100", "--trim"}, "z.json", no_shared_time},
      {"report --trim to standard output", {"report", "--offset2", "100", "--trim"}, "", no_shared_time},
      {"plot --trim", {"plot", "--offset2", "100", "--trim"}, "z.png", no_shared_time},
      {"render at a rate too low", {"render", "--fps", "1/10"}, "z.mkv", too_short},
      {"report --pad at a rate too low", {"report", "--fps", "1/10", "--pad"}, "", too_short},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaFolder out;
    std::vector<std::string> args = {c.args[0], cam1, cam2, "-q"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    if (*c.output) args.insert(args.end(), {"-o", c.output[0] == '-' ? "-" : out.Path(c.output)});
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testing_support::FilesIn(out.folder).empty());
  }
}

}  // namespace
