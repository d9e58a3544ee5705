// Ctrl-C, a closed terminal and a termination request while the command
// works: it stops with 130 and leaves no partial file, whatever it was doing.
#include "common/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"

extern char** environ;

namespace {

using testing_support::FilesIn;
using testing_support::MediaFolder;

constexpr int kFrames = 25 * 120;

struct SignalCase {
  const char* name;
  int signal;
  bool into_pipe;  // standard output into a pipe that nobody reads; else a file
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signal : public ::testing::TestWithParam<SignalCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("a.mkv"), 1, kFrames, 64, 48);
    testing_support::WriteCamera(media->Path("b.mkv"), 2, kFrames, 64, 48);
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* Signal::media = nullptr;

// Runs the command with standard output on `out_fd` and standard error into `err_path`.
pid_t Spawn(std::vector<std::string> args, int out_fd, const std::string& err_path) {
  args.insert(args.begin(), VARNELLO_COMMAND_PATH);
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_P(Signal, StopsWith130AndLeavesNoPartialFile) {
  const SignalCase& c = GetParam();
  MediaFolder out;
  const std::string err = out.Path("err");
  const std::string output_folder = out.Path("output");
  std::filesystem::create_directory(output_folder);
  std::vector<std::string> args = {"render", media->Path("a.mkv"), media->Path("b.mkv"), "-q"};
  int exit_code = -1;
  if (c.into_pipe) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    args.insert(args.end(), {"-o", "-"});
    const pid_t pid = Spawn(args, pipe_ends[1], err);
    close(pipe_ends[1]);
    // Once the pipe is full the command waits in a write: signal it there,
    // where an interrupted call once failed the render with exit code 1.
    const int capacity = fcntl(pipe_ends[0], F_GETPIPE_SZ);
    ASSERT_TRUE(WaitFor([&] {
      const std::string waits_in = Contents("/proc/" + std::to_string(pid) + "/wchan");
      if (waits_in.find("pipe_write") != std::string::npos) return true;
      int queued = 0;
      ioctl(pipe_ends[0], FIONREAD, &queued);
      // Where the kernel hides what a process waits in: a pipe as full as writes of whole buffers make it.
      return (waits_in.empty() || waits_in == "0") && queued >= capacity - 8192;
    })) << Contents(err);
    kill(pid, c.signal);
    char buffer[1 << 16];
    while (read(pipe_ends[0], buffer, sizeof buffer) > 0) {
    }
    close(pipe_ends[0]);
    exit_code = ExitCodeOf(pid);
  } else {
    args.insert(args.end(), {"--preset", "veryslow", "-o", output_folder + "/o.mkv"});
    const int null = open("/dev/null", O_WRONLY);
    const pid_t pid = Spawn(args, null, err);
    close(null);
    // Once the partial file exists the render is under way.
    ASSERT_TRUE(WaitFor([&] { return !FilesIn(output_folder).empty(); }));
    kill(pid, c.signal);
    exit_code = ExitCodeOf(pid);
  }
  EXPECT_EQ(exit_code, 130) << Contents(err);
  EXPECT_NE(Contents(err).find("interrupted"), std::string::npos) << Contents(err);
  // What went down the pipe stays there, and is said so; a partial file is removed.
  if (c.into_pipe) {
    EXPECT_NE(Contents(err).find("interrupted; standard output received the first "), std::string::npos)
        << Contents(err);
    EXPECT_EQ(Contents(err).find("nothing was written"), std::string::npos) << Contents(err);
  } else {
    EXPECT_NE(Contents(err).find("interrupted; nothing was written"), std::string::npos) << Contents(err);
  }
  EXPECT_TRUE(FilesIn(output_folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Signal,
                         ::testing::Values(SignalCase{"hangup_while_writing_a_file", SIGHUP, false},
                                           SignalCase{"terminate_while_writing_a_file", SIGTERM, false},
                                           SignalCase{"interrupt_while_writing_into_a_full_pipe", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InterruptedIndexing, StopsInsteadOfRunningToItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MediaFolder media;
  testing_support::WriteCamera(media.Path("a.mkv"), 1, 50, 64, 48);
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  EXPECT_EXIT(
      {
        cli::common::CatchInterrupts();
        std::raise(SIGINT);
        try {
          cli::pictures::FfmsClip clip(media.Path("a.mkv"), options);
        } catch (const cli::common::Interrupted&) {
          std::_Exit(130);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(130), "");
}

}  // namespace
