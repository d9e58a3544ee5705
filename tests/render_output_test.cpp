// What render says it wrote, and output names matched in any case.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

class RenderOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 50);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 50);
  }
  static void TearDownTestSuite() { delete media; }
  static CommandResult Render(const std::string& output) {
    return RunVarnello({"render", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-q", "--preset", "ultrafast",
                        "-o", output});
  }
  static MediaFolder* media;
};
MediaFolder* RenderOutput::media = nullptr;

TEST_F(RenderOutput, SaysWhatItWroteAndTakesExtensionsInAnyCase) {
  MediaFolder out;
  for (const char* name : {"a.MKV", "b.Mp4", "c.Y4M"}) {
    SCOPED_TRACE(name);
    const CommandResult r = Render(out.Path(name));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + out.Path(name) + " (50 frames, 00:00:02.000)\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(out.Path(name)));
  }
  // On standard output the video is the output: the line goes to standard error.
  const CommandResult piped = Render("-");
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("YUV4MPEG2 ", 0), 0u);
  EXPECT_EQ(piped.err, "wrote standard output (50 frames, 00:00:02.000)\n");
}

}  // namespace
