// Input files by any name: a FIFO or a device in place of a file is refused
// before anything opens it (opening a FIFO would wait for a writer), and a
// name that holds ':' is a file name, not a URL of some protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libav/libav_file_name.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

TEST(InputNames, LibavIsGivenNamesThatNoProtocolClaims) {
  // A relative path gets "./" in front without a look at what it holds, hence "././cam.mp4". No
  // protocol name can then end at the first ':', as "pipe" would in "pipe:0". An absolute path
  // starts with '/' already and stays as it is.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"cam.mp4", "./cam.mp4"},
               {"12:30 take.mp4", "./12:30 take.mp4"},
               {"pipe:0", "./pipe:0"},
               {"file:cam.mp4", "./file:cam.mp4"},
               {"takes/12:30.mp4", "./takes/12:30.mp4"},
               {"./cam.mp4", "././cam.mp4"},
               {"/media/12:30 take.mp4", "/media/12:30 take.mp4"}};
  for (const auto& c : cases) EXPECT_EQ(cli::libav::LibavFileName(c.path), c.name) << c.path;
}

TEST(InputNames, AFifoOrADeviceIsRefusedBeforeItIsOpened) {
  MediaFolder media;
  // Both cameras are real and readable, so the FIFO or device is the one thing wrong with a
  // command line.
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 25, 64, 48);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 25, 64, 48);
  const std::string fifo = media.Path("fifo.mkv");
  // Without the FIFO the commands would fail for a missing file instead, so the test stops here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string cam1 = media.Path("cam1.mkv"), cam2 = media.Path("cam2.mkv");
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    // Names the input's role before its path, so the same FIFO gives a different line as clip1,
    // clip2 or control.
    std::string refusal;  // the line's start
  } cases[] = {
      {"clip1 a FIFO", {fifo, cam2}, "clip1: " + fifo + ": is not a regular file"},
      {"clip2 a FIFO", {cam1, fifo}, "clip2: " + fifo + ": is not a regular file"},
      {"the control a FIFO", {cam1, cam2, "-c", fifo}, "--control: " + fifo + ": is not a regular file"},
      {"the control a device", {cam1, cam2, "-c", "/dev/zero"}, "--control: /dev/zero: is not a regular file"},
  };
  // Crossed with the inputs above, 4 by 3 runs, since each command has to refuse before it opens
  // its inputs.
  const struct {
    const char* command;
    const char* output;
  } commands[] = {{"report", "out.txt"}, {"render", "out.mkv"}, {"plot", "out.png"}};
  for (const auto& c : cases)
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(c.name) + ", " + command.command);
      std::vector<std::string> args = {command.command};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      args.insert(args.end(), {"-o", media.Path(command.output)});
      const CommandResult r = RunVarnello(args);
      EXPECT_EQ(r.exit_code, 2);
      // `rfind` with position 0 can match only at the start, so a warning printed ahead of the
      // refusal would fail this.
      EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
      // The refusal comes before the output is created, or leaves none behind.
      EXPECT_FALSE(std::filesystem::exists(media.Path(command.output)));
    }
}

// Runs the command in a folder and comes back.
class InFolder {
 public:
  // The old folder is saved in the initialiser, which runs before the body changes it. The working
  // folder belongs to the whole process, so commands started meanwhile inherit it.
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests do not start in the wrong
  // folder.
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

TEST(InputNames, RelativeNamesWithAColonAreFiles) {
  MediaFolder media;
  // The files are written by full path and named to the command by their bare names, so only the
  // command has to cope with the colons.
  testing_support::WriteCamera(media.Path("12:30 take.mp4"), 1, 250, 64, 48);
  testing_support::WriteCamera(media.Path("pipe:cam2.mkv"), 2, 250, 64, 48);
  testing_support::WriteSpeechWav(media.Path("10:00 lav.wav"), testing_support::kTwoPauseSpeech, 10);
  // Declared after `media`, so it is destroyed first and the process has left the folder before
  // `media` goes.
  const InFolder here(media.folder);
  const std::vector<std::string> inputs = {"12:30 take.mp4", "pipe:cam2.mkv", "-c", "10:00 lav.wav", "-q"};
  // The output's name holds a colon as well, so writing is tried along with reading; the report
  // has no -o and is read from standard output.
  std::vector<std::string> report = {"report"}, render = {"render", "-o", "13:00 cut.mkv"};
  report.insert(report.end(), inputs.begin(), inputs.end());
  render.insert(render.end(), inputs.begin(), inputs.end());
  const CommandResult reported = RunVarnello(report);
  ASSERT_EQ(reported.exit_code, 0) << reported.err;
  EXPECT_EQ(reported.out.rfind("2 switch points", 0), 0u) << reported.out;
  const CommandResult rendered = RunVarnello(render);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
  // Opened by full path, which also shows that the relative output landed in the working folder
  // under its literal name.
  const std::vector<int> cameras = testing_support::CamerasOf(media.Path("13:00 cut.mkv"));
  // Checked before the loop, which indexes 250 entries.
  ASSERT_EQ(cameras.size(), 250u);
  // Comparing frame by frame shows that both cameras and the control were really read, not just
  // that the command ended well.
  for (int n = 0; n < 250; ++n) ASSERT_EQ(cameras[n], testing_support::CameraWithTwoPauseSpeech(n)) << "frame " << n;
}

}  // namespace
