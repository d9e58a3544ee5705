// Counts in the command's lines, in the singular where there is one.
#include <gtest/gtest.h>

#include <string>

#include "common/counted.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Only exactly 1 is singular: 0 and -1 take the plural, and a noun of two words gets its "s" at
// the end.
TEST(SingularCounts, OneIsSingular) {
  EXPECT_EQ(cli::common::Counted(0, "frame"), "0 frames");
  EXPECT_EQ(cli::common::Counted(1, "frame"), "1 frame");
  EXPECT_EQ(cli::common::Counted(2, "switch point"), "2 switch points");
  EXPECT_EQ(cli::common::Counted(-1, "byte"), "-1 bytes");
}

// The cameras' 250 frames last 10 s, as long as the speech. Its one pause, 2.4 s, is longer than
// the psec of 2 that the report prints, hence a single switch.
TEST(SingularCounts, OneSwitchPointAndOneFrame) {
  MediaFolder media;
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 250, 64, 48);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 250, 64, 48);
  // One pause: one switch.
  testing_support::WriteSpeechWav(media.Path("speech.wav"), {{2.0, true}, {2.4, false}, {5.6, true}}, 10);
  const CommandResult text =
      RunVarnello({"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c", media.Path("speech.wav"), "-q"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // rfind from position 0 can match only at the start, so this asks that the report begin with
  // these words.
  EXPECT_EQ(text.out.rfind("1 switch point (psec 2,", 0), 0u) << text.out;
  // No -q here: the "wrote" line checked below comes on stderr.
  const CommandResult file = RunVarnello({"report", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                          media.Path("speech.wav"), "-o", media.Path("cut.json")});
  ASSERT_EQ(file.exit_code, 0) << file.err;
  EXPECT_NE(file.err.find("wrote " + media.Path("cut.json") + " (json, 1 switch point)\n"), std::string::npos)
      << file.err;

  // One second at 1 fps.
  testing_support::WriteCamera(media.Path("second.mkv"), 1, 25, 64, 48);
  // 25 frames are one second, which --fps 1 turns into a single frame. One file serves as both
  // cameras, and no control recording is given.
  const CommandResult one = RunVarnello(
      {"render", media.Path("second.mkv"), media.Path("second.mkv"), "--fps", "1", "-q", "-o", media.Path("out.mkv")});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  // The whole of stdout is compared, so any further line the render prints there fails the test.
  EXPECT_EQ(one.out, "wrote " + media.Path("out.mkv") + " (1 frame, 00:00:01.000)\nsound: clip1 " +
                         media.Path("second.mkv") + " from 0.000 s, encoded as flac\n");
}

}  // namespace
