// cmake --install: the command and the module side by side, the command on
// the PATH through a link, and a man page made from --help.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MediaFolder;

TEST(Install, PutsTheCommandBesideTheModuleWithAManPage) {
  MediaFolder prefix;
  const std::string install = "cmake --install '" VARNELLO_BUILD_DIR "' --prefix '" + prefix.folder + "' > '" +
                              prefix.Path("install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << testing_support::ReadFile(prefix.Path("install.log"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path("lib/varnello/varnello")));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path("lib/varnello/varnello.so")));
  ASSERT_TRUE(fs::is_symlink(prefix.Path("bin/varnello")));
  EXPECT_EQ(fs::read_symlink(prefix.Path("bin/varnello")), fs::path("../lib/varnello/varnello"));

  const std::string page = testing_support::ReadFile(prefix.Path("share/man/man1/varnello.1"));
  EXPECT_EQ(page.rfind(".TH VARNELLO 1", 0), 0u);
  for (const char* part : {".SH RENDER", ".SH REPORT", ".SH PLOT", ".SH DEMO", "\\-\\-threshold", "\\-\\-from",
                           "Usage: varnello report"})
    EXPECT_NE(page.find(part), std::string::npos) << part;

  // Run through the link, the command finds the module beside itself.
  MediaFolder media;
  testing_support::WriteCamera(media.Path("a.mkv"), 1, 50);
  testing_support::WriteCamera(media.Path("b.mkv"), 2, 50);
  const std::string run = "'" + prefix.Path("bin/varnello") + "' report '" + media.Path("a.mkv") + "' '" +
                          media.Path("b.mkv") + "' -q > '" + media.Path("out") + "' 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << testing_support::ReadFile(media.Path("out"));
  EXPECT_NE(testing_support::ReadFile(media.Path("out")).find("0 switch points"), std::string::npos)
      << testing_support::ReadFile(media.Path("out"));
}

}  // namespace
