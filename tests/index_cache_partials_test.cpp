// The cache's partial entries: one that a run killed while storing it left
// is removed when the next index is stored; one still being written stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/partial_files.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;

// Puts three partial files under one entry name in the cache folder, runs a render that has to
// store new indexes there, and lists what is left. The names differ in their process id, and one
// file is held locked, so the result shows that a living process or a held lock is each enough to
// keep a partial.
TEST(IndexCachePartials, ThoseOfWritersGoneAreRemoved) {
  MediaFolder media, cache;
  ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.folder.c_str(), 1), 0);  // the command run from here inherits it
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 50);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 50);
  const std::string folder = cache.Path("varnello");
  std::filesystem::create_directories(folder);
  const std::string entry = folder + "/0123456789abcdef.ffindex";
  const std::string gone = std::to_string(testing_support::PidOfNoProcess());
  testing_support::PutPartialFile(entry + ".part-" + gone + "-1");
  // The test's own process lives through the whole render, so a partial with its id counts as
  // still being written.
  const std::string runs = "0123456789abcdef.ffindex.part-" + std::to_string(getpid()) + "-2";
  testing_support::PutPartialFile(folder + "/" + runs);
  const std::string locked = "0123456789abcdef.ffindex.part-" + gone + "-3";
  testing_support::LockedPartialFile still_written(folder + "/" + locked);

  const CommandResult r = testing_support::RunVarnello({"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-q",
                                                        "--preset", "ultrafast", "-o", media.Path("o.mkv")});
  unsetenv("XDG_CACHE_HOME");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> partials;
  for (const std::string& name : testing_support::FilesIn(folder))
    if (name.find(".part-") != std::string::npos) partials.push_back(name);
  // Process ids compare as text, 1234 before 999, so which name comes first varies from run to
  // run.
  std::vector<std::string> kept = {runs, locked};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(partials, kept);
}

}  // namespace
