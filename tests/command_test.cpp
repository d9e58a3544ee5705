// The varnello command end to end, on small media files made here.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include "app/command_line.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"
#include "tests/support/partial_files.h"
#include "tests/support/test_media.h"

// Runs the varnello command on small files and checks its exit code, both of its output streams
// and the files it leaves behind. The Command fixture writes the inputs once for a suite and gives
// each test an empty output folder, so a listing of that folder shows exactly what the test wrote.
// The control is speech with two pauses, which fixes the camera expected in each of the 250
// frames. BadInput and LostOutput build on the same fixture and run tables of arguments whose
// folder names are filled in when the test runs. The last tests signal a running render, or call
// the failure handler in this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::CameraOf;
using testing_support::CamerasOf;
using testing_support::CommandResult;
using testing_support::FilesIn;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

constexpr int kFrames = 250;  // 10 s at 25 fps

const auto& kSpeech = testing_support::kTwoPauseSpeech;
// The reports below expect switches at frames 74 and 184 for this same speech, so a change to the
// speech has to be carried through to those numbers as well.
int ExpectedCamera(int n) { return testing_support::CameraWithTwoPauseSpeech(n); }

// Inputs are shared and must not be changed by a test, while each test has its own folder for
// outputs.
class Command : public ::testing::Test {
 protected:
  // Runs once for each suite, those derived from this class included, so BadInput and LostOutput
  // each get a fresh set of inputs.
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, kFrames);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, kFrames);
    // Ten frames fewer at the same size as cam1.mkv, so that length is the only thing that can be
    // refused.
    testing_support::WriteCamera(media->Path("short.mkv"), 2, kFrames - 10);
    // As many frames as cam1.mkv but 96x64 pictures, so that size is the only thing that can be
    // refused.
    testing_support::WriteCamera(media->Path("small.mkv"), 2, kFrames, 96, 64);
    // The last argument leaves out the sound. The size before it is the usual 160x120, spelled out
    // only to reach that argument.
    testing_support::WriteCamera(media->Path("mute.mkv"), 2, kFrames, 160, 120, false);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
    testing_support::WriteSpeechWav(media->Path("speech-stereo.wav"), kSpeech, 10, 2);
  }
  static void TearDownTestSuite() { delete media; }

  // A new folder before each test, so files from an earlier one cannot upset the checks on what is
  // left.
  void SetUp() override { out = std::make_unique<MediaFolder>(); }

  // The control is named relative to the media folder. A test whose control lies elsewhere, or
  // that wants none, writes its arguments out in full.
  std::vector<std::string> Inputs(const std::string& control = "speech.wav") const {
    return {media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", media->Path(control), "-q"};
  }
  // Works on its own copy of the first list and appends the second, so nested calls read in
  // command-line order: the command, the inputs, then the options.
  static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Static because SetUpTestSuite is, which runs before any object of the fixture exists.
  static MediaFolder* media;
  std::unique_ptr<MediaFolder> out;
};
MediaFolder* Command::media = nullptr;


TEST_F(Command, RenderShowsTheChosenCameraInEveryFrame) {
  for (const char* name : {"out.mkv", "out.mp4"}) {
    SCOPED_TRACE(name);
    const std::string path = out->Path(name);
    const CommandResult r = RunVarnello(With({"render"}, With(Inputs(), {"-o", path, "--preset", "ultrafast"})));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<int> cameras = CamerasOf(path);
    // Has to stop the test on a mismatch, since the loop below indexes the list up to kFrames.
    ASSERT_EQ(cameras.size(), static_cast<size_t>(kFrames));  // the last frame is kept, MP4 too
    // Stops at the first wrong frame, so that one misplaced switch is not reported for hundreds of
    // frames.
    for (int n = 0; n < kFrames; ++n) ASSERT_EQ(cameras[static_cast<size_t>(n)], ExpectedCamera(n)) << "frame " << n;
  }
  EXPECT_EQ(FilesIn(out->folder), (std::vector<std::string>{"out.mkv", "out.mp4"}));  // no partial file left
}

TEST_F(Command, RenderWritesValidYuv4mpeg2) {
  const std::string path = out->Path("out.y4m");
  const CommandResult r = RunVarnello(With({"render"}, With(Inputs(), {"-o", path})));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string header = "YUV4MPEG2 W160 H120 F25:1 Ip A0:0 C420jpeg\n";
  std::ifstream in(path, std::ios::binary);
  std::string first_line;
  std::getline(in, first_line);
  // getline drops the line break, so it is put back before comparing.
  EXPECT_EQ(first_line + "\n", header);
  // Each frame is the 6 bytes of "FRAME" and its line break, then 160 * 120 = 19200 bytes of luma
  // and half as many of chroma: 28806 bytes, 250 times over.
  EXPECT_EQ(fs::file_size(path), header.size() + kFrames * (6 + 160 * 120 * 3 / 2));
  // To standard output for piping.
  const CommandResult piped = RunVarnello(With({"render"}, With(Inputs(), {"-o", "-"})));
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  // Equal sizes show that nothing else, such as a summary, was mixed into the video on standard
  // output.
  EXPECT_EQ(piped.out.size(), fs::file_size(path));
}

TEST_F(Command, ReportGivesTheSwitchFramesInEveryFormat) {
  const CommandResult text = RunVarnello(With({"report"}, Inputs()));
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("2 switch points (psec 2, plevel 2 (-36.1 dBFS), switchat 5)"), std::string::npos) << text.out;
  // The table gives the last frame shown, 183. From 74 to 183 are 110 frames, 4.4 s at 25 fps, and
  // frame 74 starts at 74 / 25 = 2.96 s.
  EXPECT_NE(text.out.find("74       183      00:00:02.960     4.400s  clip2 cam2.mkv"), std::string::npos)
      << text.out;

  const CommandResult json = RunVarnello(With({"report"}, With(Inputs(), {"--format", "json"})));
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.out.find("\"switch_points\": [74, 184]"), std::string::npos) << json.out;

  const CommandResult edl = RunVarnello(With({"report"}, With(Inputs(), {"--format", "edl"})));
  ASSERT_EQ(edl.exit_code, 0) << edl.err;
  // Timecodes count frames after the last colon: 02:24 is 2 * 25 + 24 = 74 and 07:09 is 7 * 25 + 9
  // = 184. The end of an EDL event is the first frame after it, hence 184 here and 183 in the text
  // table.
  EXPECT_NE(edl.out.find("002  CLIP2    V     C        00:00:02:24 00:00:07:09 00:00:02:24 00:00:07:09"),
            std::string::npos)
      << edl.out;
  EXPECT_NE(edl.out.find("003  CLIP1"), std::string::npos);
}

TEST_F(Command, ControlChannelsAreMixedDownAndClip1IsTheDefaultControl) {
  const CommandResult stereo = RunVarnello(With({"report"}, With(Inputs("speech-stereo.wav"), {"--format", "json"})));
  ASSERT_EQ(stereo.exit_code, 0) << stereo.err;
  // The same switches as with the mono file, so mixing down must not shift the level enough to
  // move a pause.
  EXPECT_NE(stereo.out.find("\"switch_points\": [74, 184]"), std::string::npos) << stereo.out;
  // The cameras' own sound is a steady tone: no pause.
  const CommandResult own =
      RunVarnello({"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "--format", "json"});
  ASSERT_EQ(own.exit_code, 0) << own.err;
  EXPECT_NE(own.out.find("\"switch_points\": []"), std::string::npos) << own.out;
}

// Channels that libav has no layout for are mixed down as well as those it
// has (8, 16 and 24), each counting alike.
TEST_F(Command, AnyCountOfControlChannelsIsMixedDown) {
  for (int channels : {9, 10, 12, 32}) {
    SCOPED_TRACE(channels);
    // Written to this test's own folder to leave the shared inputs alone, which is why Inputs
    // cannot be used here.
    const std::string control = "speech-" + std::to_string(channels) + ".wav";
    testing_support::WriteSpeechWav(out->Path(control), kSpeech, 10, channels);
    const CommandResult r = RunVarnello({"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c",
                                         out->Path(control), "-q", "--format", "json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\"switch_points\": [74, 184]"), std::string::npos) << r.out;
  }
}

TEST_F(Command, TuningReachesTheFilter) {
  // A psec of 2.5 s is longer than both pauses.
  const CommandResult r = RunVarnello(With({"report"}, With(Inputs(), {"--psec", "2.5", "--format", "json"})));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"switch_points\": []"), std::string::npos) << r.out;
  // The default for switchat is 5, as the text report shows. With 0 both switches come 25 frames,
  // or 1 s, earlier: 74 becomes 49 and 184 becomes 159.
  const CommandResult at = RunVarnello(With({"report"}, With(Inputs(), {"--switchat", "0", "--format", "json"})));
  ASSERT_EQ(at.exit_code, 0) << at.err;
  EXPECT_NE(at.out.find("\"switch_points\": [49, 159]"), std::string::npos) << at.out;
}

TEST_F(Command, PlotWritesAPicture) {
  for (const char* name : {"timeline.png", "timeline.svg"}) {
    const std::string path = out->Path(name);
    const CommandResult r = RunVarnello(With({"plot"}, With(Inputs(), {"-o", path})));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(path, std::ios::binary);
    // Filled with zero bytes, so a file shorter than five bytes fails the comparison.
    std::string start(5, '\0');
    in.read(start.data(), 5);
    // A PNG file starts with the byte 0x89, the letters PNG and a carriage return; an SVG file is
    // expected to start with its XML declaration.
    EXPECT_EQ(start, std::string(name).find(".png") != std::string::npos ? "\x89PNG\r" : "<?xml") << name;
  }
}

TEST_F(Command, DemoRendersPlotsAndReports) {
  const CommandResult r = RunVarnello({"demo", "-o", out->folder, "-q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // For the demo, -o names a folder. The exact listing shows that nothing but the two results
  // stays there.
  EXPECT_EQ(FilesIn(out->folder), (std::vector<std::string>{"demo.mkv", "timeline.png"}));
  EXPECT_NE(r.out.find("3 switch points"), std::string::npos) << r.out;
}

// One command line that must fail, with the status and the words expected.
struct BadInputCase {
  const char* name;
  std::vector<std::string> args;  // {media} and {out} stand for the folders
  // In these cases 2 goes with arguments turned down as such, like an unknown option, a wrong
  // extension or an input that is not a file, and 1 with failures found later, in the files or the
  // filter.
  int exit_code;
  // Where the command adds a hint, the text runs over the line break into it, so that the hint is
  // checked too.
  std::string message;  // a part of the one line on standard error
};
// googletest finds this by argument type, so it must stay in the namespace of BadInputCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public Command, public ::testing::WithParamInterface<BadInputCase> {};

// Replaces the first occurrence of each placeholder and returns an argument without any unchanged:
// "{media}/cam1.mkv" becomes the path of that file in the media folder.
std::string Expand(std::string arg, const std::string& media, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{media}", media}, {"{out}", out}}) {
    const auto at = arg.find(key);
    if (at != std::string::npos) arg.replace(at, key.size(), value);
  }
  return arg;
}

// A fingerprint of the inputs: names, sizes and modification times.
std::string Fingerprint(const std::string& folder) {
  std::string print;
  // The folder holds a directory as well, folder.mkv, which is entered with size 0 because
  // file_size has no portable meaning for it.
  for (const auto& entry : fs::directory_iterator(folder))
    print += entry.path().string() + ":" + std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + ":" +
             std::to_string(entry.last_write_time().time_since_epoch().count()) + "\n";
  return print;
}

// The damaged inputs are written anew for each case, then the command runs and both folders are
// checked: inputs unchanged, output folder empty.
TEST_P(BadInput, FailsWithOneClearLineAndLeavesNothing) {
  const BadInputCase& c = GetParam();
  std::ofstream(media->Path("empty.mp4")).close();
  std::ofstream(media->Path("text.mp4")) << "not a video\n";
  fs::create_directories(media->Path("folder.mkv"));
  std::ifstream cam(media->Path("cam1.mkv"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(cam)), std::istreambuf_iterator<char>());
  // The first third of a good file still opens and has pictures, so it is expected to fail for its
  // length and not as unreadable.
  std::ofstream(media->Path("truncated.mkv"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  // Must come after the files above are written, since writing them changes their modification
  // times.
  const std::string before = Fingerprint(media->folder);

  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, media->folder, out->folder));
  const CommandResult r = RunVarnello(args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Matters most for output_is_input, where the output path is one of the cameras.
  EXPECT_EQ(Fingerprint(media->folder), before);
  EXPECT_TRUE(FilesIn(out->folder).empty());
}

// Placeholders and not paths, because googletest builds the cases before the suite has made its
// folders.
const std::string kCams[] = {"{media}/cam1.mkv", "{media}/cam2.mkv"};

// The function at the end turns each case's name into part of the test's name, so names must be
// unique and hold only letters, digits and underscores. The unwritable output lies in /proc
// because no file can be created there, even by root.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadInputCase{"missing_file",
                     {"render", "{media}/none.mkv", "{media}/cam2.mkv", "-o", "{out}/o.mkv"},
                     2,
                     "File does not exist: "},
        BadInputCase{
            "directory", {"render", "{media}/folder.mkv", "{media}/cam2.mkv", "-o", "{out}/o.mkv"}, 2, "folder.mkv"},
        BadInputCase{"empty_file",
                     {"render", "{media}/empty.mp4", "{media}/cam2.mkv", "-o", "{out}/o.mkv"},
                     1,
                     "empty.mp4: cannot be read"},
        BadInputCase{"text_named_mp4",
                     {"render", "{media}/text.mp4", "{media}/cam2.mkv", "-o", "{out}/o.mkv"},
                     1,
                     "text.mp4: cannot be read"},
        BadInputCase{"truncated",
                     {"report", "{media}/truncated.mkv", "{media}/cam2.mkv", "-c", "{media}/speech.wav"},
                     1,
                     "Varnello:Clips are of different length"},
        BadInputCase{"clip_without_video",
                     {"report", "{media}/speech.wav", kCams[1]},
                     1,
                     "speech.wav: has no video (a camera's file must have pictures)"},
        BadInputCase{"control_without_audio",
                     {"report", kCams[0], kCams[1], "-c", "{media}/mute.mkv"},
                     1,
                     "mute.mkv: has no audio track"},
        BadInputCase{"different_lengths",
                     {"render", kCams[0], "{media}/short.mkv", "-o", "{out}/o.mkv"},
                     1,
                     "Varnello:Clips are of different length\nhint: --trim"},
        BadInputCase{"different_sizes",
                     {"render", kCams[0], "{media}/small.mkv", "-o", "{out}/o.mkv"},
                     1,
                     "Varnello: The heights/widths of clips are unequal\nhint: --scale"},
        BadInputCase{"psec_negative",
                     {"render", kCams[0], kCams[1], "--psec", "-1", "-o", "{out}/o.mkv"},
                     1,
                     "Varnello: psec must be positive "},
        BadInputCase{"output_is_input",
                     {"render", kCams[0], kCams[1], "-o", "{media}/cam2.mkv"},
                     1,
                     "cam2.mkv: the output would overwrite an input"},
        BadInputCase{
            "output_folder_missing", {"render", kCams[0], kCams[1], "-o", "{out}/none/o.mkv"}, 1, "no such folder"},
        BadInputCase{"output_folder_unwritable",
                     {"render", kCams[0], kCams[1], "-o", "/proc/varnello.mkv"},
                     1,
                     "/proc/varnello.mkv"},
        BadInputCase{"unknown_extension",
                     {"render", kCams[0], kCams[1], "-o", "{out}/o.avi"},
                     2,
                     "must end in .mkv, .mp4, .mov, .webm or .y4m"},
        BadInputCase{"unknown_option", {"render", kCams[0], kCams[1], "--colour", "-o", "{out}/o.mkv"}, 2, "--colour"}),
    [](const auto& info) { return std::string(info.param.name); });

// An output that cannot be written (a full disk or device, a closed
// standard output): the report, the piped video, or the lines there that say
// what was written.
struct LostOutputCase {
  const char* name;
  std::vector<std::string> args;  // {media} and {out} stand for the folders
  // On Linux /dev/full fails every write as a full disk would, while /dev/null accepts everything.
  std::string standard_output;    // a device, or "" for closed
  std::string message;            // a part of the line on standard error
};
void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class LostOutput : public Command, public ::testing::WithParamInterface<LostOutputCase> {};

// A lost summary counts as failure even where the video itself was written: the render_summary
// cases expect 1 as well.
TEST_P(LostOutput, FailsNamingTheOutputAndWhy) {
  const LostOutputCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, media->folder, out->folder));
  const CommandResult r = testing_support::RunVarnelloWithOutputOn(c.standard_output, args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // With the prefix in the search, the message has to start with the name of the output that
  // failed.
  EXPECT_NE(r.err.find("varnello: " + c.message), std::string::npos) << r.err;
}

// Does the work of With and Inputs for the tables, with placeholders, since the media folder does
// not exist yet when the cases are built.
std::vector<std::string> CommandOnCams(const std::string& command, const std::vector<std::string>& options) {
  std::vector<std::string> args = {command, kCams[0], kCams[1], "-c", "{media}/speech.wav", "-q"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// The system's own texts for ENOSPC and EBADF; the second is what writing to a closed descriptor
// gives.
const std::string kFull = "No space left on device", kClosed = "Bad file descriptor";

// report_into_a_full_device sends standard output to /dev/null, so only the file named by -o can
// fail, and the message must name that file.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutput,
    ::testing::Values(LostOutputCase{"report_into_a_full_disk", CommandOnCams("report", {}), "/dev/full",
                                     "standard output: " + kFull},
                      LostOutputCase{"edl_report_into_a_closed_output", CommandOnCams("report", {"--format", "edl"}),
                                     "", "standard output: " + kClosed},
                      LostOutputCase{"report_to_dash_into_a_full_disk", CommandOnCams("report", {"-o", "-"}),
                                     "/dev/full", "standard output: " + kFull},
                      LostOutputCase{"report_into_a_full_device",
                                     CommandOnCams("report", {"--format", "edl", "-o", "/dev/full"}), "/dev/null",
                                     "/dev/full: " + kFull},
                      LostOutputCase{"render_summary_into_a_full_disk",
                                     CommandOnCams("render", {"-o", "{out}/o.mkv", "--preset", "ultrafast"}),
                                     "/dev/full", "standard output: " + kFull},
                      LostOutputCase{"render_summary_into_a_closed_output",
                                     CommandOnCams("render", {"-o", "{out}/o.mkv", "--preset", "ultrafast"}), "",
                                     "standard output: " + kClosed},
                      LostOutputCase{"piped_render_into_a_full_disk", CommandOnCams("render", {"-o", "-"}), "/dev/full",
                                     "standard output: " + kFull},
                      LostOutputCase{"piped_render_into_a_closed_output", CommandOnCams("render", {"-o", "-"}), "",
                                     "standard output: " + kClosed},
                      LostOutputCase{"demo_into_a_full_disk",
                                     {"demo", "-o", "{out}", "-q", "--preset", "ultrafast"},
                                     "/dev/full",
                                     "standard output: " + kFull}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Command, FullDiskFailsAndLeavesNothing) {
  const std::string disk = out->Path("disk");
  fs::create_directories(disk);
  const std::string mount = "mount -t tmpfs -o size=64k varnello-test " + disk + " 2>/dev/null";
  // Mounting takes privileges that a test run may not have, so the test is skipped there and not
  // failed.
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
  // ffv1 is lossless, which makes the video outgrow the 64 KiB of the mount.
  const CommandResult r = RunVarnello(With({"render"}, With(Inputs(), {"-o", disk + "/o.mkv", "--codec", "ffv1"})));
  // Listed while still mounted: after umount the path shows the empty folder beneath, and the last
  // check would hold whatever was left.
  const std::vector<std::string> left = FilesIn(disk);
  std::system(("umount " + disk).c_str());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(disk + "/o.mkv: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(left.empty());
}

// Starts a render of two long cameras into `path` and returns once its
// partial file exists beside it: the render is under way. -1 where it never came.
pid_t StartLongRender(const MediaFolder& long_media, const std::string& path) {
  // 3000 frames, two minutes of video, which together with the veryslow preset keeps the render
  // going long enough to be signalled.
  const int frames = 25 * 120;
  testing_support::WriteCamera(long_media.Path("a.mkv"), 1, frames, 64, 48);
  testing_support::WriteCamera(long_media.Path("b.mkv"), 2, frames, 64, 48);
  std::vector<std::string> strings = {VARNELLO_COMMAND_PATH, "render", long_media.Path("a.mkv"),
                                      long_media.Path("b.mkv"), "-q", "--preset", "veryslow", "-o", path};
  std::vector<char*> argv;
  // argv only points into strings, which therefore must stay alive and unchanged until the process
  // has been started.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns an error number, 0 for success, and does not search PATH. The child gets
  // this process's environment.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const std::string folder = fs::path(path).parent_path().string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Any file ends the wait, so the output folder must be empty at the start and the long inputs
  // must lie in another one.
  while (FilesIn(folder).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return FilesIn(folder).empty() ? -1 : pid;
}

TEST_F(Command, InterruptedRenderLeavesNoPartialOutput) {
  MediaFolder long_media;
  const pid_t pid = StartLongRender(long_media, out->Path("o.mkv"));
  // Needed before kill: a pid of -1 would send the signal to every process this user may signal.
  ASSERT_GT(pid, 0);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // The command has to catch the signal and exit by itself; being ended by the signal would fail
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 + 2, the shell's way of giving SIGINT as an exit status.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(FilesIn(out->folder).empty());
}

// A render killed outright cannot remove its partial file: the next output
// beside it does, but not one whose writer still holds its lock.
TEST_F(Command, KilledRendersPartialFileIsRemovedByTheNextOutput) {
  MediaFolder long_media;
  const pid_t pid = StartLongRender(long_media, out->Path("o.mkv"));
  ASSERT_GT(pid, 0);
  kill(pid, SIGKILL);
  // Once this returns the process is gone for good, so the file it left belongs to no running
  // writer.
  waitpid(pid, nullptr, 0);
  // Shows that the kill did leave a partial file; without one the check at the end would prove
  // nothing.
  ASSERT_EQ(FilesIn(out->folder).size(), 1u);
  // Named like a partial file, with the pid of no running process, so that only the lock can tell
  // that it is still in use.
  const std::string written = ".other.mkv.part-" + std::to_string(testing_support::PidOfNoProcess()) + "-abcdefghij";
  // Holds the lock until the test ends, so it has to be made before the command runs.
  testing_support::LockedPartialFile still_written(out->Path(written));
  // A report under another name, which shows that the clearing up is not tied to renders or to the
  // name of the killed output.
  const CommandResult r = RunVarnello(With({"report"}, With(Inputs(), {"-o", out->Path("cut.edl")})));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(FilesIn(out->folder), (std::vector<std::string>{written, "cut.edl"}));
}

// Running out of memory names what the command was doing instead of only
// "std::bad_alloc".
TEST(CommandFailure, OutOfMemorySaysWhatWasBeingDone) {
  // std::bad_array_new_length derives from std::bad_alloc, and both must end in the same message.
  // RunReportingFailure is called in this process, with commands that do nothing but throw.
  const struct {
    const char* name;
    std::function<void()> command;
    std::string err;
  } cases[] = {
      {"unsized", [] { throw std::bad_alloc(); }, "varnello: out of memory while rendering\n"},
      {"array_length", [] { throw std::bad_array_new_length(); }, "varnello: out of memory while rendering\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing must start before the call and is ended by GetCapturedStderr, once for each case.
    testing::internal::CaptureStderr();
    const int code = cli::app::RunReportingFailure("rendering", c.command);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(code, cli::app::kExitFailure);
  }
}

}  // namespace
