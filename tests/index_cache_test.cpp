// FFMS2's indexes kept in the user's cache folder: made once, read back by
// the next command, made anew for a changed file or a damaged entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Each entry of the cache and its inode: an entry written again is a new file.
std::map<std::string, ino_t> Entries(const std::string& folder) {
  std::map<std::string, ino_t> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    struct stat info {};
    stat(entry.path().c_str(), &info);
    entries[entry.path().filename().string()] = info.st_ino;
  }
  return entries;
}

TEST(IndexCache, TheNextCommandReadsTheIndexesTheFirstMade) {
  MediaFolder media, cache;
  ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.folder.c_str(), 1), 0);  // the commands run from here inherit it
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 250);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 250);
  testing_support::WriteSpeechWav(media.Path("speech.wav"), {{2.0, true}, {2.4, false}, {5.6, true}}, 10);
  const std::vector<std::string> render = {"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                           media.Path("speech.wav"), "-q", "--preset", "ultrafast", "-o",
                                           media.Path("out.mkv")};
  const std::string folder = cache.Path("varnello");

  // A render indexes the cameras (clip1 with its sound, clip2 without) and
  // the control recording, whose sound the output carries. The control's
  // sound that the filter scans is decoded, not indexed.
  const CommandResult first = RunVarnello(render);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto made = Entries(folder);
  EXPECT_EQ(made.size(), 3u);
  for (const auto& [name, inode] : made) EXPECT_EQ(fs::path(name).extension(), ".ffindex") << name;

  const CommandResult second = RunVarnello(render);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(Entries(folder), made);  // read, not written again

  // A report describes the cameras from their containers: nothing is indexed.
  const std::vector<std::string> report = {"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                           media.Path("speech.wav"), "-q", "--format", "json"};
  const CommandResult described = RunVarnello(report);
  ASSERT_EQ(described.exit_code, 0) << described.err;
  EXPECT_EQ(Entries(folder), made);

  // A changed file is a new key; a damaged entry is made again.
  fs::last_write_time(media.Path("cam2.mkv"), fs::last_write_time(media.Path("cam2.mkv")) + std::chrono::hours(1));
  const auto before_damage = Entries(folder);
  for (const auto& [name, inode] : before_damage)
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << "not an index";
  const CommandResult third = RunVarnello(render);
  ASSERT_EQ(third.exit_code, 0) << third.err;
  const auto after = Entries(folder);
  EXPECT_EQ(after.size(), 4u);  // clip2's new key
  int written_again = 0;
  for (const auto& [name, inode] : before_damage) written_again += after.at(name) != inode;
  EXPECT_EQ(written_again, 2);  // clip1's and the recording's damaged entries
  EXPECT_EQ(RunVarnello(report).out, described.out);
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
