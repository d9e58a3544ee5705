// Files that are no camera's, given as clip1 or clip2, are told what they
// are before anything is indexed; cameras of different sizes are refused
// only by a render, which shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunProgram;
using testing_support::RunVarnello;

// Shared by the tests of a suite. GoogleTest runs SetUpTestSuite once for WrongInputs and once for
// the parameterized WrongInput, which inherits it, so the files are made anew for each suite.
MediaFolder* media = nullptr;

// ffmpeg's own inputs, made into one small file.
void WriteWithFfmpeg(const std::vector<std::string>& args, const std::string& path) {
  // `-v error` leaves only errors in r.err, and `-y` keeps ffmpeg from asking before it
  // overwrites. The path goes last because ffmpeg applies options to the file that follows them.
  std::vector<std::string> all = {"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(path);
  const CommandResult r = RunProgram("ffmpeg", all);
  // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

class WrongInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam.mkv"), 1, 25);
    // 320x180 and 160x90 have the same shape, so this pair differs in size alone.
    testing_support::WriteCamera(media->Path("wide.mkv"), 1, 50, 320, 180);
    testing_support::WriteCamera(media->Path("narrow.mkv"), 2, 50, 160, 90);
    WriteWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36", "-frames:v", "1"}, media->Path("still.png"));
    WriteWithFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"}, media->Path("sound.m4a"));
    testing_support::WriteSpeechWav(media->Path("sound.wav"), {{1.0, true}}, 1);
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // test reads it.
    std::ofstream(media->Path("notes.txt")) << "not a video\n";
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
};

struct WrongInputCase {
  const char* name;
  std::string file;
  std::string message;  // after "varnello: PATH"
};
// GoogleTest finds this by argument type and prints the case's name in failures instead of the
// struct's bytes.
void PrintTo(const WrongInputCase& c, std::ostream* os) { *os << c.name; }

class WrongInput : public WrongInputs, public ::testing::WithParamInterface<WrongInputCase> {};

TEST_P(WrongInput, IsToldAsClip1AndAsClip2) {
  const WrongInputCase& c = GetParam();
  const std::string wrong = media->Path(c.file), camera = media->Path("cam.mkv");
  // Each wrong file stands first beside a good camera, then second. The first list is spelled out
  // as a vector so that the type of the whole can be deduced.
  for (const std::vector<std::string>& clips : {std::vector<std::string>{wrong, camera}, {camera, wrong}}) {
    for (const char* command : {"report", "render"}) {
      std::vector<std::string> args = {command, clips[0], clips[1], "-q"};
      // The conversion to std::string compares the text; two `const char*` would be compared as
      // pointers.
      if (std::string(command) == "render") args.insert(args.end(), {"-o", media->Path("out.mkv")});
      const CommandResult r = RunVarnello(args);
      EXPECT_EQ(r.exit_code, 1) << r.err;
      // The whole of standard error is compared, so a second line, or one that names the good
      // camera, fails the test.
      EXPECT_EQ(r.err, "varnello: " + wrong + c.message + "\n") << command << " " << clips[0] << " " << clips[1];
    }
  }
}

// The case names become part of the test names, which take only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, WrongInput,
    ::testing::Values(
        WrongInputCase{"png", "still.png", ": is a single picture, not a video"},
        WrongInputCase{"text", "notes.txt", ": cannot be read (Invalid data found when processing input)"},
        WrongInputCase{"wav", "sound.wav", ": has no video (a camera's file must have pictures)"},
        WrongInputCase{"aac_only_m4a", "sound.m4a", ": has no video (a camera's file must have pictures)"}),
    [](const auto& info) { return std::string(info.param.name); });

// 320x180 and 160x90: report, its exports and plot take each camera as it is.
TEST_F(WrongInputs, DifferentSizesAreReportedAndPlottedWithoutScale) {
  const std::string wide = media->Path("wide.mkv"), narrow = media->Path("narrow.mkv");
  const CommandResult report = RunVarnello({"report", wide, narrow, "--format", "json", "-q"});
  EXPECT_EQ(report.exit_code, 0) << report.err;
  EXPECT_NE(report.out.find("\"switch_points\""), std::string::npos) << report.out;

  const std::string project = media->Path("cut.fcpxml");
  const CommandResult exported = RunVarnello({"report", wide, narrow, "-o", project, "-q"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  std::ifstream in(project);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both sizes must be in the project: neither camera is described with the other's.
  EXPECT_NE(xml.find("width=\"320\" height=\"180\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("width=\"160\" height=\"90\""), std::string::npos) << xml;

  const CommandResult plot = RunVarnello({"plot", wide, narrow, "-o", media->Path("timeline.png"), "-q"});
  EXPECT_EQ(plot.exit_code, 0) << plot.err;
}

TEST_F(WrongInputs, DifferentSizesAreRenderedOnlyWithScale) {
  const std::string wide = media->Path("wide.mkv"), narrow = media->Path("narrow.mkv");
  const CommandResult refused = RunVarnello({"render", wide, narrow, "-q", "-o", media->Path("unscaled.y4m")});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_NE(refused.err.find("The heights/widths of clips are unequal\nhint: --scale"), std::string::npos)
      << refused.err;
  // The same pair in the same order, now with --scale, must render.
  const CommandResult scaled = RunVarnello({"render", wide, narrow, "--scale", "-q", "-o", media->Path("scaled.y4m")});
  EXPECT_EQ(scaled.exit_code, 0) << scaled.err;
}

}  // namespace
