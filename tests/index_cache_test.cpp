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
  const std::vector<std::string> report = {"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                           media.Path("speech.wav"), "-q", "--format", "json"};
  const std::string folder = cache.Path("varnello");

  const CommandResult first = RunVarnello(report);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto made = Entries(folder);
  EXPECT_EQ(made.size(), 2u);  // the cameras without audio; the control's sound is decoded, not indexed
  for (const auto& [name, inode] : made) EXPECT_EQ(fs::path(name).extension(), ".ffindex") << name;

  const CommandResult second = RunVarnello(report);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(Entries(folder), made);  // read, not written again

  // A render indexes clip1's audio too: one more entry, the others read.
  std::vector<std::string> render = report;
  render[0] = "render";
  render.resize(6);
  render.insert(render.end(), {"-o", media.Path("out.mkv"), "--preset", "ultrafast"});
  ASSERT_EQ(RunVarnello(render).exit_code, 0);
  EXPECT_EQ(Entries(folder).size(), 3u);

  // A changed file is a new key; a damaged entry is made again.
  fs::last_write_time(media.Path("cam2.mkv"), fs::last_write_time(media.Path("cam2.mkv")) + std::chrono::hours(1));
  const auto before_damage = Entries(folder);
  for (const auto& [name, inode] : before_damage)
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << "not an index";
  const CommandResult third = RunVarnello(report);
  ASSERT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(third.out, first.out);
  const auto after = Entries(folder);
  EXPECT_EQ(after.size(), 4u);  // clip2's new key
  int written_again = 0;
  for (const auto& [name, inode] : before_damage) written_again += after.at(name) != inode;
  EXPECT_EQ(written_again, 1);  // clip1's damaged entry without audio; the one with audio is not read
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
