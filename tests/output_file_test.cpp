// Where an output may go and what it leaves there: a new file, a file
// replaced, a FIFO or device written straight into, and everything refused.
#include "output/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/partial_files.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FilesIn;
using testing_support::MediaFolder;

// The write callbacks pass strlen bytes, so the terminating null never reaches the output and
// Contents compares equal. The text differs from the "old" and "precious" that cases put down
// first, so a check can tell which bytes survived.
constexpr const char* kWritten = "the new picture";
constexpr uid_t kNobody = 65534;  // nobody's user and nogroup's group

// Follows links, unlike ModeOf. A file that cannot be opened gives an empty string rather than a
// throw, so a missing output shows up as a mismatch in the caller's check.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of its statement, so the bytes are down before
// the mode changes. The mode is set by chmod because one given at creation would be cut by the
// umask, and 0444 could not be written to afterwards.
void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// lstat looks at the name itself, so a link is reported as a link and not as its target. A path
// that is not there gives 0, which passes none of the S_IS checks.
mode_t ModeOf(const std::string& path) {
  struct stat found;
  return lstat(path.c_str(), &found) == 0 ? found.st_mode : 0;
}

// The umask can only be read by setting it, so it is put back at once. It belongs to the whole
// process: a file made by another thread in between would miss it. With a umask of 022 the result
// is 0666 & ~022 = 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Each case makes its target in `folder` (the victim of a planted link lives
// in `elsewhere`) and checks what the write left.
struct Scene {
  std::string folder, elsewhere;
  std::string Path(const std::string& name) const { return folder + "/" + name; }
};

// One row of the table: `make` runs before the output is opened and its path goes to both the
// output and `check`, which runs whether the write succeeded or was refused. The name becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct TargetCase {
  const char* name;
  std::function<std::string(const Scene&)> make;  // returns the output path
  std::string refusal;                            // part of the message; "" when the write succeeds
  std::function<void(const Scene&, const std::string& path)> check;
  bool needs_root = false;  // to give a file to another user
};
// googletest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class OutputTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTarget, WritesOrRefusesAndLeavesNothingElse) {
  const TargetCase& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  MediaFolder folder, elsewhere;
  const Scene scene{folder.folder, elsewhere.folder};
  const std::string path = c.make(scene);
  // Stays empty when nothing is thrown. The one try covers both the constructor and Write, so a
  // case does not say which of them refuses; an exception of another type is not caught and fails
  // the test.
  std::string error;
  try {
    cli::output::OutputFile output(path, {});
    output.Write([](cli::output::OutputStream& out) { out.Write(kWritten, std::strlen(kWritten)); });
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  if (c.refusal.empty()) {
    EXPECT_EQ(error, "");
  } else {
    // The path must stand right before the reason: for the folder case the text looked for ends in
    // "/o.mkv: is a folder".
    EXPECT_NE(error.find(path + ": " + c.refusal), std::string::npos) << error;
  }
  c.check(scene, path);
}

// A reader of a FIFO on a thread of its own, as another program would be.
struct FifoReader {
  // Opening a FIFO to read blocks until a writer opens it, hence the thread. The read ends only
  // once every writer has closed its end. The thread keeps `this`, so the reader must stay where
  // it was made.
  explicit FifoReader(const std::string& path)
      : thread([this, path] {
          std::ifstream in(path, std::ios::binary);
          std::stringstream text;
          text << in.rdbuf();
          got = text.str();
        }) {}
  // Got may have joined already, and a std::thread destroyed while still joinable ends the
  // program.
  ~FifoReader() {
    if (thread.joinable()) thread.join();
  }
  // May be called once, as a second join throws. The join also makes `got` ready to read on this
  // thread.
  std::string Got() {
    thread.join();
    return got;
  }
  // Declared before `thread` because members are built in that order: the thread writes into this
  // string and may start before the constructor returns.
  std::string got;
  std::thread thread;
};

// The length counts the four bytes of ".mkv", so 254 gives 250 times 'n' and the extension. It
// must be at least 4, or the subtraction wraps around.
std::string LongName(size_t length) { return std::string(length - 4, 'n') + ".mkv"; }

// A row with an empty refusal expects the write to succeed; the others expect the message and then
// check that what stood at the path, or behind the link, was not touched.
INSTANTIATE_TEST_SUITE_P(
    Targets, OutputTarget,
    ::testing::Values(
        TargetCase{"new_file", [](const Scene& s) { return s.Path("o.mkv"); }, "",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(path), kWritten);
                     // The mask drops the file type and keeps the permission bits. A temporary
                     // file's narrower mode, carried over to the output, would fail here.
                     EXPECT_EQ(ModeOf(path) & 07777, NewFileMode());
                     // The whole listing is compared, so a temporary file left behind fails the
                     // case too.
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{"o.mkv"});
                   }},
        TargetCase{"regular_file_replaced_keeping_its_mode",
                   [](const Scene& s) {
                     // 0640 is not what a new file gets under the common umask of 022 (0644), so
                     // finding it afterwards shows that it was taken from the old file.
                     Put(s.Path("o.mkv"), "old", 0640);
                     return s.Path("o.mkv");
                   },
                   "",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(path), kWritten);
                     EXPECT_EQ(ModeOf(path) & 07777, 0640u);
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{"o.mkv"});
                   }},
        // Its owner can still read it, as after cp.
        TargetCase{"file_of_another_user_replaced_keeping_its_owner_group_and_mode",
                   [](const Scene& s) {
                     Put(s.Path("o.mkv"), "old", 0640);
                     chown(s.Path("o.mkv").c_str(), kNobody, kNobody);
                     return s.Path("o.mkv");
                   },
                   "",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(path), kWritten);
                     struct stat found {};
                     // If this fails, `found` stays all zero, and user 0 does not match kNobody.
                     lstat(path.c_str(), &found);
                     EXPECT_EQ(found.st_uid, kNobody);
                     EXPECT_EQ(found.st_gid, kNobody);
                     EXPECT_EQ(found.st_mode & 07777, 0640u);
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{"o.mkv"});
                   },
                   true},
        // The name the temporary file once had, planted in a shared folder
        // as a link to someone else's file.
        TargetCase{"link_planted_at_the_old_temporary_name",
                   [](const Scene& s) {
                     Put(s.elsewhere + "/victim", "precious");
                     // The link sits at the name made from the output's name and this process's id
                     // alone, such as ".o.mkv.part-4321" for process 4321. A write that opened
                     // that name would go through the link into the victim.
                     symlink((s.elsewhere + "/victim").c_str(),
                             s.Path(".o.mkv.part-" + std::to_string(getpid())).c_str());
                     return s.Path("o.mkv");
                   },
                   "",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(s.elsewhere + "/victim"), "precious");
                     EXPECT_TRUE(S_ISREG(ModeOf(path)));
                     EXPECT_EQ(Contents(path), kWritten);
                     EXPECT_EQ(FilesIn(s.folder).size(), 2u);  // the output and the planted link, as it was
                   }},
        TargetCase{"link_to_a_regular_file",
                   [](const Scene& s) {
                     Put(s.elsewhere + "/victim", "precious");
                     symlink((s.elsewhere + "/victim").c_str(), s.Path("o.mkv").c_str());
                     return s.Path("o.mkv");
                   },
                   "is a symbolic link",
                   [](const Scene& s, const std::string& path) {
                     // Writing through the link would change the victim; replacing the link would
                     // leave a regular file at the path. The two checks tell these apart.
                     EXPECT_EQ(Contents(s.elsewhere + "/victim"), "precious");
                     EXPECT_TRUE(S_ISLNK(ModeOf(path)));
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{"o.mkv"});
                   }},
        TargetCase{"dangling_link",
                   [](const Scene& s) {
                     // Creating a file through this link would make "none" in the other folder,
                     // which is why the check wants that folder empty.
                     symlink((s.elsewhere + "/none").c_str(), s.Path("o.mkv").c_str());
                     return s.Path("o.mkv");
                   },
                   "is a symbolic link",
                   [](const Scene& s, const std::string&) { EXPECT_TRUE(FilesIn(s.elsewhere).empty()); }},
        TargetCase{"read_only_file",
                   [](const Scene& s) {
                     // Root may write to a 0444 file, and this case is not skipped for root, so
                     // the refusal has to hold even where the system would allow the write.
                     Put(s.Path("o.mkv"), "old", 0444);
                     return s.Path("o.mkv");
                   },
                   "is read-only",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(path), "old");
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{"o.mkv"});
                   }},
        TargetCase{"folder",
                   [](const Scene& s) {
                     fs::create_directory(s.Path("o.mkv"));
                     return s.Path("o.mkv");
                   },
                   "is a folder", [](const Scene&, const std::string& path) { EXPECT_TRUE(fs::is_directory(path)); }},
        TargetCase{"socket",
                   [](const Scene& s) {
                     // Binding a Unix socket creates its node in the folder, and the node stays
                     // after the descriptor is closed, so nothing needs to listen while the output
                     // is tried.
                     const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     std::snprintf(address.sun_path, sizeof address.sun_path, "%s", s.Path("o.mkv").c_str());
                     bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                     close(fd);
                     return s.Path("o.mkv");
                   },
                   "is not a regular file",
                   [](const Scene&, const std::string& path) { EXPECT_TRUE(S_ISSOCK(ModeOf(path))); }},
        TargetCase{"character_device", [](const Scene&) { return std::string("/dev/null"); }, "",
                   [](const Scene&, const std::string& path) { EXPECT_TRUE(S_ISCHR(ModeOf(path))); }},
        TargetCase{"name_of_254_bytes", [](const Scene& s) { return s.Path(LongName(254)); }, "",
                   [](const Scene& s, const std::string& path) {
                     // Linux allows 255 bytes in a name. A leading dot alone would bring this one
                     // to 255, so a temporary name cannot simply be the output's name with more
                     // added.
                     EXPECT_EQ(Contents(path), kWritten);
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{LongName(254)});
                   }},
        TargetCase{"name_of_255_bytes", [](const Scene& s) { return s.Path(LongName(255)); }, "",
                   [](const Scene& s, const std::string& path) {
                     EXPECT_EQ(Contents(path), kWritten);
                     EXPECT_EQ(FilesIn(s.folder), std::vector<std::string>{LongName(255)});
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputTargetFifo, IsWrittenStraightIntoAndStaysAFifo) {
  MediaFolder folder;
  const std::string path = folder.Path("o.y4m");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Started before the output is opened, since a FIFO's writing end needs a reader to open
  // against.
  FifoReader reader(path);
  cli::output::OutputFile output(path, {});
  output.Write([](cli::output::OutputStream& out) {
    EXPECT_FALSE(out.seekable());
    out.Write(kWritten, std::strlen(kWritten));
  });
  // Got returns only after the writing end is closed, and `output` is still alive here, so Write
  // itself must have closed it.
  EXPECT_EQ(reader.Got(), kWritten);
  EXPECT_TRUE(S_ISFIFO(ModeOf(path)));
  EXPECT_EQ(FilesIn(folder.folder), std::vector<std::string>{"o.y4m"});
}

// A user who may write to someone else's file, but cannot give a new file
// its owner: refused before anything is written, the file left as it was.
TEST(OutputTargetOwner, ThatANewFileCannotKeepIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  // This style runs the test binary again for the child instead of only forking, so the setup
  // below is carried out in the child as well and must bear repeating.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MediaFolder folder;
  const std::string path = folder.Path("o.mkv");
  // The folder and the file are both open to everyone, so neither permission can be the cause of
  // the refusal; only the owner is left. 12345 is neither root nor kNobody, so giving a file to it
  // takes root's rights.
  chmod(folder.folder.c_str(), 0777);
  Put(path, "old", 0666);
  chown(path.c_str(), 12345, 12345);
  // Done in a child because root's rights, once dropped, cannot be taken back. It exits with 2 if
  // they could not be dropped, 1 if the output was refused and 0 if it was written; only 1 passes.
  // _Exit runs no destructors, so the child does not clean up the test's objects.
  EXPECT_EXIT(
      {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(2);
        try {
          cli::output::OutputFile output(path, {});
          output.Write([](cli::output::OutputStream& out) { out.Write(kWritten, std::strlen(kWritten)); });
        } catch (const std::runtime_error& e) {
          // The pattern below is matched against the child's standard error, so the message has to
          // be printed there.
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "o.mkv: cannot be replaced keeping its owner and group 12345:12345 \\(Operation not permitted\\); left as it is");
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(FilesIn(folder.folder), std::vector<std::string>{"o.mkv"});
}

// Partial files that runs killed beside an output left are removed; those
// still being written (locked, or of a process that runs) and other names stay.
TEST(OutputTargetPartialFiles, ThoseOfWritersGoneAreRemoved) {
  MediaFolder folder;
  const std::string gone = std::to_string(testing_support::PidOfNoProcess());
  const std::string runs = std::to_string(getpid());
  // Only the first two are to go, the second though it belongs to another output's name. The
  // others each differ in one thing: a process that runs, no ending after the process id, no
  // leading dot, or an ending unlike the ten letters or digits of the first two.
  for (const std::string& name : {".o.mkv.part-" + gone + "-abcdefghij", ".other.y4m.part-" + gone + "-0123456789",
                                  ".o.mkv.part-" + runs + "-abcdefghij", ".o.mkv.part-" + gone,
                                  "o.mkv.part-" + gone + "-abcdefghij", ".o.mkv.part-" + gone + "-not_ours"})
    testing_support::PutPartialFile(folder.Path(name));
  // Same shape and same ended process as the names that are removed, so only the lock can keep it.
  // `still_written` has to live until the write is over.
  const std::string locked = ".o.mkv.part-" + gone + "-lockedfile";
  testing_support::LockedPartialFile still_written(folder.Path(locked));
  cli::output::OutputFile output(folder.Path("o.mkv"), {});
  output.Write([](cli::output::OutputStream& out) { out.Write(kWritten, std::strlen(kWritten)); });
  std::vector<std::string> kept = {locked,
                                   ".o.mkv.part-" + runs + "-abcdefghij",
                                   ".o.mkv.part-" + gone,
                                   "o.mkv.part-" + gone + "-abcdefghij",
                                   ".o.mkv.part-" + gone + "-not_ours",
                                   "o.mkv"};
  // The vectors are compared position by position, and the names above are not listed in order.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FilesIn(folder.folder), kept);
}

TEST(OutputTargetFailure, LeavesTheOldFileAndNoPartOfTheNew) {
  MediaFolder folder;
  const std::string path = folder.Path("o.mkv");
  Put(path, "old");
  cli::output::OutputFile output(path, {});
  EXPECT_THROW(output.Write([](cli::output::OutputStream& out) {
    out.Write(kWritten, std::strlen(kWritten));
    // Flushed before the throw, so that the failure comes when part of the new output has already
    // been handed on, not while it is only buffered.
    out.Flush();
    throw std::runtime_error("the encoder gave up");
  }),
               std::runtime_error);
  // The old contents must hold until the callback has returned; a write that emptied or replaced
  // the file at its start would fail here.
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(FilesIn(folder.folder), std::vector<std::string>{"o.mkv"});
}

}  // namespace
