// The starts in use checked by the sound without --sync: a wrong offset,
// or a lavalier given without one, is warned of in one line with the
// offset that the sound gives; right offsets pass in silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Pauses of different lengths, so that no shift but the true one matches.
const std::vector<generated::Segment> kSpeech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                 {1.1, true}, {1.8, false}, {0.6, true}};

class StartCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    EncodedCamera cam1 = testing_support::ConstantRate(250, 25, 1);
    cam1.speech = kSpeech;
    testing_support::WriteEncodedCamera(media->Path("cam1.mkv"), cam1);
    EncodedCamera late = testing_support::ConstantRate(165, 25, 1);  // started 3.4 s after cam1
    late.camera = 2;
    late.speech = kSpeech;
    late.speech_from = 3.4;
    testing_support::WriteEncodedCamera(media->Path("cam2-late.mkv"), late);
    EncodedCamera tone = testing_support::ConstantRate(250, 25, 1);  // a steady tone: nothing to match
    tone.camera = 2;
    testing_support::WriteEncodedCamera(media->Path("tone.mkv"), tone);
    std::vector<generated::Segment> early = {{2.0, false}};  // started 2 s before cam1
    early.insert(early.end(), kSpeech.begin(), kSpeech.end());
    testing_support::WriteSpeechWav(media->Path("lavalier.wav"), early, 12);
  }
  static void TearDownTestSuite() { delete media; }

  static MediaFolder* media;
};
MediaFolder* StartCheck::media = nullptr;

TEST_F(StartCheck, WarnsWhereTheSoundClearlyMatchesElsewhere) {
  const std::string clip2_later =
      "varnello: warning: clip2's sound matches clip1's 6.800 s later than placed; give --offset2 3.4 or --sync\n";
  const std::string control_earlier =
      "varnello: warning: the control's sound matches clip1's 2.000 s earlier than placed; give --offset-control -2 "
      "or --sync\n";
  const struct {
    std::vector<std::string> args;  // after cam1.mkv
    std::vector<std::string> warnings;
  } cases[] = {
      {{"cam2-late.mkv", "--offset2", "-3.4"}, {clip2_later}},  // the sign wrong
      {{"cam2-late.mkv", "--offset2", "3.4", "-c", "lavalier.wav"},
       {control_earlier}},  // a lavalier without its offset
      {{"cam2-late.mkv", "--offset2", "3.4", "-c", "lavalier.wav", "--offset-control", "-2"}, {}},
      {{"tone.mkv"}, {}},  // nothing stands out
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"report", media->Path("cam1.mkv"), "--pad", "--psec", "1.0", "-q"};
    for (const std::string& arg : c.args) args.push_back(arg.find(".mkv") != arg.find(".wav") ? media->Path(arg) : arg);
    SCOPED_TRACE(args[5]);
    const CommandResult r = RunVarnello(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& warning : c.warnings) EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err.find("sound matches"), std::string::npos) << r.err;
    }
  }
}

TEST_F(StartCheck, TheRefusalOfDifferentLengthsNamesTheOffsetTheSoundGives) {
  const CommandResult r = RunVarnello({"report", media->Path("cam1.mkv"), media->Path("cam2-late.mkv"), "-q"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("--pad covers clip1's whole length, showing the other camera where one has no picture; or, as the sound lines them up, --offset2 3.4 or "
                       "--sync\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
