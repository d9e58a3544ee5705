// What a conversation's run says on standard error: each line once, however
// many of its pairs of inputs open the same files, naming the inputs as
// --speaker gave them and offering only the conversation's own options.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/encoded_media.h"
#include "tests/support/speech_channels_wav.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// The segments add up to 10 s, longer than the 8 s that the longest files here cover, so the files
// are cut from the speech before it runs out.
const std::vector<generated::Segment> kSpeech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                 {1.1, true}, {1.8, false}, {0.6, true}};

// Cameras differ by picture number but share one speech. A camera given speech_from 2.0 begins 2 s
// into it, which is the lag its sound shows against the others. 200 frames at 25 a second last 8
// s, and the late camera's 150 last 6 s, so both end at the same moment of the conversation.
EncodedCamera Camera(int camera, int frames, double speech_from = 0, const std::string& timecode = "") {
  EncodedCamera cam = testing_support::ConstantRate(frames, 25, 1);
  cam.camera = camera;
  cam.speech = kSpeech;
  cam.speech_from = speech_from;
  cam.timecode = timecode;
  return cam;
}

// The inputs are written once for the suite, since encoding them again for each test would be
// slow. Tests share the folder, and a case's -o output lands in it too, so a new output name must
// not be that of an input.
class ConversationMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteEncodedCamera(media->Path("host.mkv"), Camera(1, 200));
    testing_support::WriteEncodedCamera(media->Path("guest.mkv"), Camera(2, 200));
    // Started 2 s into the conversation.
    testing_support::WriteEncodedCamera(media->Path("late.mkv"), Camera(2, 150, 2.0));
    // Stamped five hours apart: not of one take.
    testing_support::WriteEncodedCamera(media->Path("stamped.mkv"), Camera(1, 200, 0, "10:00:00:00"));
    // The stamps lie 18000 s apart while the files last 8 s and 6 s, so by their stamps the two
    // cannot overlap.
    testing_support::WriteEncodedCamera(media->Path("far.mkv"), Camera(2, 150, 2.0, "15:00:00:00"));
    // Frames of 40 ms, then of 30 ms.
    EncodedCamera variable = Camera(1, 200);
    variable.time_den = 1000;
    // The times are appended below, so any left from the constant rate would stand ahead of them.
    variable.frame_times.clear();
    // The two halves join without a gap: frame 99 is at 3960, frame 100 at 4000 and frame 101 at
    // 4030. The expected "30 to 40 ms" comes from these two steps.
    for (int f = 0; f < 200; ++f) variable.frame_times.push_back(f < 100 ? 40 * f : 4000 + 30 * (f - 100));
    testing_support::WriteEncodedCamera(media->Path("variable.mkv"), variable);
    EncodedCamera wide = Camera(2, 200);
    wide.width = 320;
    wide.height = 240;
    testing_support::WriteEncodedCamera(media->Path("wide.mkv"), wide);
    testing_support::WriteSpeechWav(media->Path("host.wav"), kSpeech, 8);
    testing_support::WriteSpeechWav(media->Path("guest.wav"), kSpeech, 8);
    // 5 s of sound beside 8 s of picture leaves the last 3 s silent, as the shorter microphone's
    // case expects.
    testing_support::WriteSpeechWav(media->Path("short.wav"), kSpeech, 5);
    testing_support::ChannelSound near, far;
    near.speech = {{kSpeech, 0}};
    far.speech = {{kSpeech, -12}};
    // Two entries make a file of two channels, which the cases address as recorder.wav:1 and
    // recorder.wav:2.
    testing_support::WriteSpeechChannelsWav(media->Path("recorder.wav"), {near, far}, 8);
  }
  static void TearDownTestSuite() { delete media; }
  // Static because SetUpTestSuite runs before any fixture object exists; null until then.
  static MediaFolder* media;
};
MediaFolder* ConversationMessages::media = nullptr;

// The lines of standard error, each with how often it was said.
std::map<std::string, int> LinesOf(const std::string& err) {
  std::map<std::string, int> lines;
  std::istringstream in(err);
  // A last line without a newline still counts, and blank lines are dropped: "a", "", "b", "a"
  // gives a 2 and b 1.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) ++lines[line];
  return lines;
}

TEST_F(ConversationMessages, EachLineOnceInTheConversationsNames) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // after "report"; the files' names in the media folder
    // In these cases 0 is a finished report, 1 an input that cannot serve and 2 options that do
    // not go together.
    int exit_code;
    // Pieces of lines, cut where a file's full path would stand, as the folder differs between
    // runs. Each piece is sought by itself.
    std::vector<std::string> said;  // each in exactly one line
  } cases[] = {
      {"a recorder's channels, with a wide camera of another size",
       {"--speaker", "host.mkv=recorder.wav:1", "--speaker", "guest.mkv=recorder.wav:2", "--wide", "wide.mkv"},
       0,
       {"recorder.wav:1: channel 1 of 2 (left), as --speaker asks",
        "recorder.wav:2: channel 2 of 2 (right), as --speaker asks"}},
      {"a camera started late, placed at its start",
       {"--speaker", "host.mkv=host.wav", "--speaker", "late.mkv=guest.wav", "--pad"},
       0,
       {"late.mkv's sound matches ", "host.mkv's 2.000 s later than placed; give --sync"}},
      {"a camera started late, with --sync",
       {"--speaker", "host.mkv=host.wav", "--speaker", "late.mkv=guest.wav", "--pad", "--sync", "-o", "report.edl"},
       0,
       {"late.mkv: placed by its sound (--sync), 2.000 s after ", "guest.wav: placed by its sound (--sync), with "}},
      {"the cameras' own sound, the first placing a second camera late",
       {"--speaker", "host.mkv", "--speaker", "late.mkv", "--speaker", "guest.mkv=guest.wav", "--pad"},
       0,
       {"late.mkv's sound matches "}},
      {"stamps of another take",
       {"--speaker", "stamped.mkv=host.wav", "--speaker", "far.mkv=guest.wav", "--pad"},
       0,
       {"far.mkv's stamp (15:00:00:00) puts it ",
        "further than they last: not of one take, not placed by it; give "
        "--sync"}},
      {"a camera of a variable rate, first of three pairs",
       {"--speaker", "variable.mkv=host.wav", "--speaker", "guest.mkv=guest.wav", "--wide", "wide.mkv"},
       0,
       {"variable.mkv: variable frame rate (frames of 30 to 40 ms)"}},
      {"a shorter microphone",
       {"--speaker", "host.mkv=host.wav", "--speaker", "guest.mkv=short.wav"},
       0,
       {"short.wav: its sound covers 0.000 to 5.000 s of the output's 0.000 to 8.000 s: silent elsewhere"}},
      {"a channel past the microphone's",
       {"--speaker", "host.mkv=host.wav", "--speaker", "guest.mkv=host.wav:2"},
       1,
       {"--speaker ", "host.wav:2: its sound has 1 channel"}},
      {"--stretch without --scale",
       {"--speaker", "host.mkv=host.wav", "--speaker", "guest.mkv=guest.wav", "--stretch"},
       2,
       {"--stretch is for --scale: it fills ", "host.mkv's frame with the other cameras' pictures"}},
      {"--sound control, a two-camera render's",
       {"--speaker", "host.mkv", "--speaker", "guest.mkv=guest.wav", "--sound", "control"},
       2,
       {"--sound control is for two cameras: a conversation's output carries every microphone mixed"}},
      {"a wrong path", {"--speaker", "host.mkv=host.wav", "--speaker", "guest.mkv=missing.wav"}, 1, {"missing.wav"}},
  };
  // The two cameras' names for their inputs and options, which no conversation has.
  const char* const kTwoCameraWords[] = {"clip1", "clip2", "the control", "control:", "--offset", "--control-channel"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"report"};
    for (size_t i = 0; i < c.args.size(); ++i) {
      const std::string& arg = c.args[i];
      const size_t equals = arg.find('=');
      // The option before an argument tells whether it is a file, so a new option that takes a
      // file must be added here. The i > 0 test keeps i - 1 from wrapping round at the first
      // argument.
      const bool file = i > 0 && (c.args[i - 1] == "--speaker" || c.args[i - 1] == "--wide" || c.args[i - 1] == "-o");
      if (!file)
        args.push_back(arg);
      else if (equals == std::string::npos)
        args.push_back(media->Path(arg));
      else  // CAMERA=SOUND, both in the folder
        args.push_back(media->Path(arg.substr(0, equals)) + "=" + media->Path(arg.substr(equals + 1)));
    }
    const CommandResult result = RunVarnello(args);
    // EXPECT rather than ASSERT, so one failing case does not keep the later ones from running.
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    const std::map<std::string, int> lines = LinesOf(result.err);
    for (const auto& [line, times] : lines) {
      EXPECT_EQ(times, 1) << line;
      // "--sound clip1" is a conversation's choice too.
      std::string words = line;
      // 13 is the length of "--sound clip1". The phrase is cut from a copy, so a "clip1" elsewhere
      // in the line still fails below and the failure prints the line whole.
      for (size_t at; (at = words.find("--sound clip1")) != std::string::npos;) words.erase(at, 13);
      for (const char* word : kTwoCameraWords) EXPECT_EQ(words.find(word), std::string::npos) << line;
    }
    for (const std::string& said : c.said) {
      int found = 0;
      // Adding times rather than 1 makes a repeated line count twice, just as two different lines
      // holding the same piece do.
      for (const auto& [line, times] : lines) found += line.find(said) != std::string::npos ? times : 0;
      EXPECT_EQ(found, 1) << said << " in:\n" << result.err;
    }
  }
}

// The help lists a conversation's options under a heading of their own,
// with an example of the subcommand's own.
TEST(ConversationHelp, GroupsTheSpeakerOptionsWithAnExample) {
  for (const std::string subcommand : {"render", "report", "plot"}) {
    SCOPED_TRACE(subcommand);
    const CommandResult help = RunVarnello({subcommand, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    const size_t heading = help.out.find("\nConversation, a camera and a microphone for each person (e.g. varnello " +
                                         subcommand + " --speaker ");
    // Stops here because npos is the largest size_t: without a heading, the comparisons below
    // would mean nothing.
    ASSERT_NE(heading, std::string::npos) << help.out;
    // Its options follow the heading, the two cameras' before it.
    for (const char* option : {"--speaker CAMERA=SOUND[:CHANNEL]", "--wide CAMERA", "--voice DB", "--cut-lag",
                               "--crosstalk", "--wide-silence"})
      EXPECT_GT(help.out.find(option), heading) << option;
    // find gives the first mention, so these options may be named again under the heading. One
    // absent from the help gives npos and fails.
    for (const char* option : {"--offset2", "--sync", "--control-channel"})
      EXPECT_LT(help.out.find(option), heading) << option;
  }
}

}  // namespace
