// The index cache is used only in a folder that no other user can change:
// an entry planted where others can write is never read, the command says
// once why it indexes without a cache, and a link in place of an entry is
// not followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "index/cache_folder.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Checks the rule for trusting a folder twice: on made-up stat records, then through whole renders
// on real folders. The fixture renders once into a cache of its own, and its tests copy or link
// those entries into another cache, set a day back, and render again. Comparing modification times
// before and after then tells whether an entry was touched.
constexpr uid_t kNobody = 65534;

// Only the owner and mode are filled in and the rest stays zero, so any ownership can be tried
// without root or a real folder.
struct stat Folder(uid_t owner, mode_t mode) {
  struct stat folder {};
  folder.st_uid = owner;
  folder.st_mode = S_IFDIR | mode;
  return folder;
}

TEST(IndexCacheTrust, AFolderIsTrustedOnlyWhereNoOtherUserCanChangeIt) {
  constexpr uid_t kUser = 1000;
  struct Case {
    const char* name;
    struct stat folder;
    bool is_cache_folder, trusted;
  };
  // The same root-owned 01777 folder appears twice with opposite answers. The sticky bit stops
  // others from renaming or removing a folder inside it that isn't theirs, which is enough above
  // the cache, but they can still create files in it, which is not enough for the cache folder
  // itself.
  const Case cases[] = {
      {"the user's own", Folder(kUser, 0700), true, true},
      {"root's, read by all", Folder(0, 0755), true, true},
      {"another user's", Folder(kNobody, 0700), true, false},
      {"writable by its group", Folder(kUser, 0770), true, false},
      {"writable by others", Folder(kUser, 0707), true, false},
      {"sticky and writable by all, as the cache folder", Folder(0, 01777), true, false},
      {"sticky and writable by all, above it", Folder(0, 01777), false, true},
      {"another user's, sticky, above it", Folder(kNobody, 01777), false, false},
      {"writable by all, not sticky, above it", Folder(0, 0777), false, false},
  };
  // An empty reason means the folder is trusted.
  for (const Case& c : cases)
    EXPECT_EQ(cli::index::UntrustedBecause(c.folder, c.is_cache_folder, kUser).empty(), c.trusted) << c.name;
}

// Each entry of a folder and its modification time: an entry read is touched.
std::map<std::string, fs::file_time_type> Entries(const fs::path& folder) {
  std::map<std::string, fs::file_time_type> entries;
  std::error_code error;
  // With the error code a folder that doesn't exist gives an empty map instead of an exception. A
  // link gets the minimum time, since last_write_time would follow it and report its target's.
  for (const auto& entry : fs::directory_iterator(folder, error))
    entries[entry.path().filename().string()] = fs::symlink_status(entry).type() == fs::file_type::symlink
                                                    ? fs::file_time_type::min()
                                                    : fs::last_write_time(entry);
  return entries;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Two cameras and a control, and the entries of their indexes made in a
// cache of the test's own, to be planted elsewhere.
class PlantedEntries : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 50);
    testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 50);
    testing_support::WriteSpeechWav(media.Path("speech.wav"), {{0.6, true}, {0.6, false}, {0.8, true}}, 2);
    const CommandResult made = Run(made_in.folder);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Two entries, one for each camera; a failure here in SetUp keeps the test body from running.
    ASSERT_EQ(Entries(made_in.Path("varnello")).size(), 2u);
  }
  CommandResult Run(const std::string& cache) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // result.
    EXPECT_EQ(setenv("XDG_CACHE_HOME", cache.c_str(), 1), 0);
    CommandResult result = RunVarnello({"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                        media.Path("speech.wav"), "-q", "-o", media.Path("out.y4m")});
    unsetenv("XDG_CACHE_HOME");
    return result;
  }
  // The entries copied into `folder`, set a day back.
  void PlantIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(made_in.Path("varnello"))) {
      const fs::path planted = folder / entry.path().filename();
      fs::copy_file(entry.path(), planted);
      // A whole day makes a later touch plain, however coarse the file system's times are.
      fs::last_write_time(planted, fs::last_write_time(planted) - std::chrono::hours(24));
    }
  }
  // The planted entries fit only while these media files stay unchanged, since a new modification
  // time gives a new key.
  MediaFolder media, made_in;
};

TEST_F(PlantedEntries, AFolderOthersCanChangeIsNotUsedAndTheCommandSaysSoOnce) {
  // Being root also makes owner 0 in the cases below the user's own.
  if (geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  struct Case {
    const char* name;
    uid_t owner;  // of both the cache home and its varnello folder
    mode_t home_mode, folder_mode;
    bool used;
  };
  const Case cases[] = {
      {"another user's sticky folder", kNobody, 01777, 0777, false},
      {"the user's own, writable by others", 0, 0700, 0777, false},
      {"the user's own, writable by its group", 0, 0700, 0770, false},
      {"the user's own, below a sticky folder", 0, 01777, 0700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaFolder cache;
    const fs::path folder = cache.Path("varnello");
    fs::create_directory(folder);
    PlantIn(folder);
    for (const fs::path& path : {fs::path(cache.folder), folder}) ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(cache.folder.c_str(), c.home_mode), 0);
    // Set by chmod because the mode of a newly created folder depends on the umask.
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    const auto planted = Entries(folder);

    const CommandResult run = Run(cache.folder);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Stops before the reason, so one text serves for all the refused cases. Two cameras are
    // indexed in each run, so a warning given for each file would be counted twice.
    const std::string warning = "varnello: warning: index cache " + folder.string() + " not used: ";
    if (c.used) {
      EXPECT_EQ(Count(run.err, warning), 0u) << run.err;
      for (const auto& [name, modified] : Entries(folder)) EXPECT_GT(modified, planted.at(name)) << name << " read";
    } else {
      EXPECT_EQ(Count(run.err, warning), 1u) << run.err;
      // Equal maps also rule out entries added or removed.
      EXPECT_EQ(Entries(folder), planted) << "an entry was read or written";
    }
  }
}

TEST_F(PlantedEntries, ALinkInPlaceOfAnEntryIsNotFollowed) {
  MediaFolder cache, elsewhere;
  const fs::path folder = cache.Path("varnello");
  fs::create_directory(folder);
  // Without this a loose umask could leave the folder writable by its group, and the cache would
  // be refused before any link was looked at.
  fs::permissions(folder, fs::perms::owner_all);
  PlantIn(elsewhere.folder);
  const auto targets = Entries(elsewhere.folder);
  for (const auto& [name, modified] : targets) fs::create_symlink(elsewhere.Path(name), folder / name);

  const CommandResult run = Run(cache.folder);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Entries(elsewhere.folder), targets) << "an entry was read through its link";
  // symlink_status looks at the name itself; status would follow a link left in place and report a
  // regular file.
  for (const auto& [name, modified] : targets)
    EXPECT_EQ(fs::symlink_status(folder / name).type(), fs::file_type::regular) << name << " made anew in its place";
}

}  // namespace
