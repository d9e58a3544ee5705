// Exports to editors: each parsed back (libxml2, a JSON parser) with every cut
// at the report's frame, exact at 25, 29.97 and 23.976 fps; file references
// escaped; the MLT project rendered by melt frame for frame as the command
// renders the cut; and every format the report offers chosen by its
// extensions and named in --help.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/lowercase.h"
#include "export/editor_exports.h"
#include "export/export_formats.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

using testing_support::CamerasOf;

namespace fs = std::filesystem;
using cli::exports::EditorProject;
using cli::exports::MediaFile;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// One cut as an export states it.
struct Cut {
  // The cut covers frames first to first + count - 1 of the output: {74, 110} ends at 183, so the
  // next cut begins at 184.
  int64_t first, count;
  int camera;
  // All three members must match, so a list with the right switch frames but the wrong camera
  // still fails. The operator<< below is what a failed comparison prints.
  bool operator==(const Cut& o) const { return first == o.first && count == o.count && camera == o.camera; }
};
std::ostream& operator<<(std::ostream& os, const Cut& c) {
  return os << "{" << c.first << ", " << c.count << ", clip" << c.camera << "}";
}

// The reference that every reader's result is compared with. A stretch names its last frame
// inclusively, hence the + 1: frames 0 to 73 become a count of 74.
std::vector<Cut> CutsOf(const cli::exports::SwitchReport& report) {
  std::vector<Cut> cuts;
  for (const cli::exports::Stretch& s : report.segments)
    cuts.push_back({s.first_frame, s.last_frame - s.first_frame + 1, s.source});
  return cuts;
}

using testing_support::Attribute;
using testing_support::Nodes;
using testing_support::Parse;
using testing_support::Text;
using testing_support::XmlDocument;

// "74/25s" at num/den fps in frames; fails the test unless it is a whole frame.
int64_t FramesOf(const std::string& time, unsigned num, unsigned den) {
  // The 's' is checked but not cut off, because stoll stops at the first character that is not a
  // digit. "74/25s" gives n = 74 and d = 25; "3s" has no slash and gives d = 1.
  EXPECT_EQ(time.back(), 's') << time;
  const size_t slash = time.find('/');
  const int64_t n = std::stoll(time.substr(0, slash));
  const int64_t d = slash == std::string::npos ? 1 : std::stoll(time.substr(slash + 1));
  // The frame is (n / d) * (num / den), kept in integers and multiplied before dividing so that
  // nothing is rounded away. At 30000/1001 fps, "1001/30000s" gives 1001 * 30000 over 30000 *
  // 1001, which is frame 1 with no remainder.
  EXPECT_EQ(n * num % (d * den), 0) << time << " is not a whole frame at " << num << "/" << den;
  return n * num / (d * den);
}

// 1 and 2 for the cameras, 3 for the control recording.
int CameraOf(const std::string& reference, const EditorProject& p) {
  // Formats refer to the same file as a plain URL, a URL with the host localhost or, for a camera,
  // a bare path. The caller passes the reference after its parser has undone the escaping, so a
  // match also proves that the name survived being written and read.
  if (p.control && (reference == p.control->url || reference == cli::exports::FileUrl(p.control->path, "localhost")))
    return 3;
  if (reference == p.clip1.url || reference == p.clip1.path ||
      reference == cli::exports::FileUrl(p.clip1.path, "localhost"))
    return 1;
  if (reference == p.clip2.url || reference == p.clip2.path ||
      reference == cli::exports::FileUrl(p.clip2.path, "localhost"))
    return 2;
  // The failure is recorded but the test goes on. 0 stands for no camera, so the cut list then
  // differs from the expected one too.
  ADD_FAILURE() << "a reference to neither camera: " << reference;
  return 0;
}

// Whose sound the program is: the control recording's (3) where the report
// says the output's is, else clip1's (0 where it has none).
int ProgramSound(const EditorProject& p) {
  // The 0 for a silent clip1 agrees with FcpxmlCuts, whose `sound` stays 0 when no source has its
  // audio enabled.
  if (p.control && p.report.sound_source == "control") return 3;
  return p.clip1.audio_channels > 0 ? 1 : 0;
}

// --- Each format's cuts, read back ------------------------------------------
std::vector<Cut> FcpxmlCuts(const std::string& text, const EditorProject& p) {
  XmlDocument doc = Parse(text);
  // A document that does not parse gives no cuts, which cannot equal the lists the tests expect,
  // as none of those is empty.
  if (!doc) return {};
  const unsigned num = p.report.fps_numerator, den = p.report.fps_denominator;
  EXPECT_EQ(Attribute(Nodes(doc.get(), "/fcpxml")[0], "version"), "1.9");
  std::map<std::string, int> angle_camera;  // angleID -> camera
  // A clip on the spine names only an angle, so the camera is found in steps: the angle's clip
  // refers to an asset by id, and the asset's media-rep holds the file's URL. The map has to be
  // complete before the spine is read.
  for (xmlNodePtr clip : Nodes(doc.get(), "//multicam/mc-angle/asset-clip")) {
    const std::string ref = Attribute(clip, "ref");
    const std::vector<xmlNodePtr> asset = Nodes(doc.get(), "//asset[@id='" + ref + "']/media-rep");
    EXPECT_EQ(asset.size(), 1u) << ref;
    angle_camera[Attribute(clip->parent, "angleID")] = CameraOf(Attribute(asset[0], "src"), p);
  }
  // The map is keyed by angleID, so two angles sharing an id would leave it one entry short here.
  EXPECT_EQ(angle_camera.size(), p.control ? 3u : 2u);
  std::vector<Cut> cuts;
  for (xmlNodePtr clip : Nodes(doc.get(), "//spine/mc-clip")) {
    EXPECT_EQ(Attribute(clip, "offset"), Attribute(clip, "start"));  // the angles' frames are the timeline's
    int camera = 0, sound = 0;
    for (xmlNodePtr source : Nodes(doc.get(), "mc-source", clip)) {
      const std::string enable = Attribute(source, "srcEnable");
      // "all" takes picture and sound from one angle; otherwise a clip has one source for "video"
      // and another for "audio". An angleID that no angle declared is given 0 by the map's
      // operator[], and so shows as a wrong camera or a wrong sound.
      if (enable == "video" || enable == "all") camera = angle_camera[Attribute(source, "angleID")];
      if (enable == "audio" || enable == "all") sound = angle_camera[Attribute(source, "angleID")];
    }
    EXPECT_EQ(sound, ProgramSound(p));  // the output's sound throughout
    cuts.push_back({FramesOf(Attribute(clip, "offset"), num, den), FramesOf(Attribute(clip, "duration"), num, den), camera});
  }
  return cuts;
}

// This format states positions as whole frame numbers, so they are read as integers, without the
// fractions of a second that FcpxmlCuts has to convert.
std::vector<Cut> XmemlCuts(const std::string& text, const EditorProject& p) {
  XmlDocument doc = Parse(text);
  if (!doc) return {};
  EXPECT_EQ(Attribute(Nodes(doc.get(), "/xmeml")[0], "version"), "5");  // Final Cut 7's
  std::map<std::string, int> file_camera;
  // Only a file element with a pathurl says where the media is. The clip items are then resolved
  // through the file's id alone, so they need not repeat the URL.
  for (xmlNodePtr file : Nodes(doc.get(), "//file[pathurl]"))
    file_camera[Attribute(file, "id")] = CameraOf(Text(doc.get(), "pathurl", file), p);
  EXPECT_EQ(file_camera.size(), p.control ? 3u : 2u);
  std::vector<Cut> cuts;
  for (xmlNodePtr item : Nodes(doc.get(), "/xmeml/sequence/media/video/track/clipitem")) {
    // `end` is the frame after the last, so the length is end - start with no + 1, unlike the
    // inclusive `out` in MltCuts.
    const int64_t start = std::stoll(Text(doc.get(), "start", item)), end = std::stoll(Text(doc.get(), "end", item));
    // The cameras in these projects start together with the sequence, so a clip's source frames
    // have to equal its place on the timeline.
    EXPECT_EQ(Text(doc.get(), "in", item), Text(doc.get(), "start", item));
    EXPECT_EQ(Text(doc.get(), "out", item), Text(doc.get(), "end", item));
    cuts.push_back({start, end - start, file_camera[Attribute(Nodes(doc.get(), "file", item)[0], "id")]});
  }
  // A disabled item is present but not heard, so only enabled ones are held to the program's
  // sound.
  for (xmlNodePtr item : Nodes(doc.get(), "/xmeml/sequence/media/audio/track/clipitem"))
    if (Text(doc.get(), "enabled", item) == "TRUE") {
      EXPECT_EQ(file_camera[Attribute(Nodes(doc.get(), "file", item)[0], "id")], ProgramSound(p));
    }
  return cuts;
}

std::vector<Cut> MltCuts(const std::string& text, const EditorProject& p) {
  XmlDocument doc = Parse(text);
  if (!doc) return {};
  std::vector<Cut> cuts;
  int64_t position = 0;  // each entry follows the one before on the track
  // `in` and `out` are both inclusive: in 74 and out 183 make 110 frames and move the position
  // from 74 to 184. An entry carries no place of its own, so one wrong length would shift every
  // later cut.
  for (xmlNodePtr entry : Nodes(doc.get(), "//playlist[@id='cuts']/entry")) {
    const std::string resource =
        Text(doc.get(), "//chain[@id='" + Attribute(entry, "producer") + "']/property[@name='resource']");
    const int64_t in = std::stoll(Attribute(entry, "in")), out = std::stoll(Attribute(entry, "out"));
    cuts.push_back({position, out - in + 1, CameraOf(resource, p)});
    position += out - in + 1;
  }
  return cuts;
}

// Malformed JSON makes the parser throw, which fails the test, so there is no empty result to
// return as in the XML readers.
std::vector<Cut> OtioCuts(const std::string& text, const EditorProject& p) {
  const nlohmann::json timeline = nlohmann::json::parse(text);
  EXPECT_EQ(timeline["OTIO_SCHEMA"], "Timeline.1");
  // Track 0 holds the pictures and the tracks after it the sound: clip1's and, where there is one,
  // the control recording's.
  const nlohmann::json& tracks = timeline["tracks"]["children"];
  EXPECT_EQ(tracks.size(), p.control ? 3u : 2u);
  EXPECT_EQ(tracks[1]["kind"], "Audio");
  const double rate = static_cast<double>(p.report.fps_numerator) / p.report.fps_denominator;
  std::vector<Cut> cuts;
  for (const nlohmann::json& clip : tracks[0]["children"]) {
    const nlohmann::json& range = clip["source_range"];
    EXPECT_EQ(range["start_time"]["rate"].get<double>(), rate);  // the exact rate, to the last bit
    // The start within the source also serves as the place on the output, since the cameras run in
    // step with the timeline: clip2's cut at output frame 74 begins at its own frame 74.
    const double start = range["start_time"]["value"], duration = range["duration"]["value"];
    cuts.push_back({static_cast<int64_t>(start), static_cast<int64_t>(duration),
                    CameraOf(clip["media_references"]["DEFAULT_MEDIA"]["target_url"], p)});
  }
  // A gap has no media_references, and reading a missing key of a const json is undefined
  // behaviour, so the schema is tested before the URL is looked up. Disabled tracks are not heard
  // and are passed over.
  for (size_t track = 1; track < tracks.size(); ++track)
    for (const nlohmann::json& clip : tracks[track]["children"])
      if (tracks[track]["enabled"] && clip["OTIO_SCHEMA"] == "Clip.2") {
        EXPECT_EQ(CameraOf(clip["media_references"]["DEFAULT_MEDIA"]["target_url"], p), ProgramSound(p));
      }
  return cuts;
}

// Pairs a writer with the reader that undoes it. The reader is given the same project because it
// needs the file names to recognise cameras and the rate to turn times into frames.
struct Format {
  const char* name;
  std::string (*write)(const EditorProject&);
  std::vector<Cut> (*read)(const std::string&, const EditorProject&);
};
// The order matters: TheOutputsExtensionOrFormatChoosesTheExport refers to these entries by index.
const Format kFormats[] = {{"fcpxml", cli::exports::FormatFcpxml, FcpxmlCuts},
                           {"xmeml", cli::exports::FormatXmeml, XmemlCuts},
                           {"mlt", cli::exports::FormatMlt, MltCuts},
                           {"otio", cli::exports::FormatOtio, OtioCuts}};

// --- Made-up projects: rates, long recordings, awkward names ---------------
MediaFile Camera(const std::string& path, int64_t frames, unsigned num, unsigned den) {
  MediaFile file;
  file.path = path;
  file.url = cli::exports::FileUrl(path);
  file.name = fs::path(path).filename().string();
  file.has_video = true;
  file.width = 1920;
  file.height = 1080;
  file.frames = frames;
  file.fps_numerator = num;
  file.fps_denominator = den;
  file.audio_channels = 2;
  file.audio_rate = 48000;
  // Multiplied before dividing, in 64 bits, so only the final fraction of a sample is lost: 107892
  // frames at 30000/1001 fps are 172799827 samples. The product on the way is about 5 * 10^12, far
  // beyond 32 bits.
  file.audio_samples = frames * 48000 * den / num;
  return file;
}

// The rate is kept as an exact fraction, since 30000/1001 has no finite decimal. The name becomes
// part of the test's name, where GoogleTest accepts only letters, digits and underscores, hence
// "fps29_97".
struct RateCase {
  const char* name;
  unsigned num, den;
};
// GoogleTest finds this by its name and prints the case with it, instead of the bytes of the
// struct.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class ExportAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ExportAtRate, EveryCutIsAtTheReportsFrame) {
  const RateCase& c = GetParam();
  // An hour with switches at frames whose times are not whole milliseconds.
  const int64_t frames = static_cast<int64_t>(3600) * c.num / c.den;
  std::vector<int> sources(static_cast<size_t>(frames), 1);
  // At 25 fps the hour is 90000 frames and clip2 has 74-1000, 45001-67499 and 89993-89999. Clip1
  // has the rest, which makes the six segments asserted below, the last of them only seven frames
  // long.
  for (int64_t n = 0; n < frames; ++n)
    if ((n >= 74 && n < 1001) || (n > frames / 2 && n < frames * 3 / 4) || n >= frames - 7)
      sources[static_cast<size_t>(n)] = 2;
  EditorProject project;
  project.report = cli::exports::BuildReport(sources, c.num, c.den);
  // The two names hold characters that are special in XML, URLs or JSON, and one that takes two
  // bytes in UTF-8. CameraOf recognises the files only if each writer escaped them in a way its
  // parser undoes.
  project.clip1 = Camera("/media/shoot one/cam A & B <1>.mov", frames, c.num, c.den);
  project.clip2 = Camera("/media/shoot one/cam \"2\" #%\xc3\xa9.mov", frames, c.num, c.den);
  MediaFile control = Camera("/media/lav'1.wav", frames, c.num, c.den);
  // Camera() describes a file with pictures, so the control recording has to be turned into sound
  // alone.
  control.has_video = false;
  project.control = control;
  project.name = "Varnello " + project.clip1.name + " / " + project.clip2.name;
  ASSERT_EQ(project.report.segments.size(), 6u);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string text = format.write(project);
    // The whole list is compared, so a missing, extra or shifted cut fails as well as a wrong
    // camera.
    EXPECT_EQ(format.read(text, project), CutsOf(project.report));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ExportAtRate,
                         ::testing::Values(RateCase{"fps25", 25, 1}, RateCase{"fps29_97", 30000, 1001},
                                           RateCase{"fps23_976", 24000, 1001}, RateCase{"fps60", 60, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each byte of a UTF-8 character is escaped by itself, so the two bytes of the accented e become
// %C3%A9. A slash stays as it is because it separates folders, and a percent sign in a name
// becomes %25, or it would be read back as the start of an escape.
TEST(Export, FileReferencesAreEscapedAbsoluteUrls) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"/media/cam1.mp4", "file:///media/cam1.mp4"},
      {"/a b/c#1%&.mp4", "file:///a%20b/c%231%25%26.mp4"},
      {"/m/caf\xc3\xa9?x=1.mov", "file:///m/caf%C3%A9%3Fx%3D1.mov"},
      {"/m/it's \"q\".mkv", "file:///m/it%27s%20%22q%22.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cli::exports::FileUrl(c.path), c.url);
  }
  EXPECT_EQ(cli::exports::FileUrl("/a b.mov", "localhost"), "file://localhost/a%20b.mov");
  // Names that XML cannot carry as they are still give a well-formed document.
  EXPECT_EQ(cli::exports::XmlEscaped("a&b<c>\"d'\x01\xff"), "a&amp;b&lt;c&gt;&quot;d&apos;??");
  EXPECT_EQ(cli::exports::JsonQuoted("a\"\\\n\xff"), "\"a\\\"\\\\\\u000a?\"");
}

// CMX 3600 numbers events in three digits: past 999 they start again at
// 001, as editors that read EDLs expect, instead of growing a fourth.
TEST(Export, EdlEventNumbersStartAgainAfter999) {
  // The camera changes at every frame, so each of the 1002 frames is an event of its own, enough
  // to pass 999 by three.
  std::vector<int> sources;
  for (int n = 0; n < 1002; ++n) sources.push_back(1 + n % 2);
  std::istringstream lines(cli::exports::FormatEdl(cli::exports::BuildReport(sources, 25, 1)));
  // An event line is told from titles and comments by its leading digit, and its number is the
  // text before the first space.
  std::vector<std::string> numbers;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') numbers.push_back(line.substr(0, line.find(' ')));
  ASSERT_EQ(numbers.size(), 1002u);
  EXPECT_EQ(numbers[0], "001");
  // Index 998 is the 999th event. The next one is 001 and not 000, so the 1002nd is 003.
  EXPECT_EQ(numbers[998], "999");
  EXPECT_EQ(numbers[999], "001");
  EXPECT_EQ(numbers[1001], "003");
}

// This format states a rate as a whole timebase and an NTSC flag. 25/2 is 12.5 fps, which neither
// can express, so the writer must throw instead of writing a rounded rate that would move the
// cuts.
TEST(Export, FinalCut7RefusesARateItCannotName) {
  EditorProject project;
  project.report = cli::exports::BuildReport({1, 1, 2}, 25, 2);
  project.clip1 = project.clip2 = Camera("/m/a.mov", 3, 25, 2);
  EXPECT_THROW(cli::exports::FormatXmeml(project), std::runtime_error);
}

// The command takes the first format whose name or extension matches, and
// matches extensions in lower case: a second format of the same name or
// extension, or one spelt in capitals, could never be chosen.
TEST(ExportFormats, EachHasItsOwnNameAndExtensionsAndOneWriter) {
  const std::vector<const cli::exports::ExportFormat*>& formats = cli::exports::ExportFormats();
  ASSERT_FALSE(formats.empty());
  EXPECT_STREQ(formats.front()->name, "text");
  std::set<std::string> names, extensions;
  for (const cli::exports::ExportFormat* format : formats) {
    SCOPED_TRACE(format->name);
    EXPECT_TRUE(names.insert(format->name).second);
    EXPECT_FALSE(format->extensions.empty());
    // The set is shared by all the formats, so an extension repeated within one format and one
    // claimed by two are both caught. An extension includes its dot, as "cut" + extension has to
    // be a file name.
    for (const std::string& extension : format->extensions) {
      EXPECT_TRUE(extensions.insert(extension).second) << extension;
      EXPECT_EQ(cli::common::LowercaseExtension("cut" + extension), extension);
    }
    EXPECT_NE(std::string(format->description), "");
    // Comparing the two null tests with != is an exclusive or: it fails when a format has both
    // writers and also when it has neither.
    EXPECT_NE(format->from_report == nullptr, format->from_project == nullptr);
  }
}

// --- Through the command, on real files --------------------------------------
constexpr int kFrames = 250;
const auto& kSpeech = testing_support::kTwoPauseSpeech;
// The three counts add up to the 250 frames. At 25 fps the switches at 74 and 184 fall at 2.96 s
// and 7.36 s.
const std::vector<Cut> kExpectedCuts = {{0, 74, 1}, {74, 110, 2}, {184, 66, 1}};

// The input media are made once and shared by the tests, which must leave them unchanged. Each
// test writes to `out`, a new folder for every test, so no result of one can be mistaken for
// another's.
class CommandExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    // The folder must exist before the camera is written into it. The spaces in its name and the
    // file's put escaping to the test on the real command too.
    fs::create_directories(media->Path("two words"));
    testing_support::WriteCamera(media->Path("two words/cam 1.mkv"), 1, kFrames);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, kFrames);
    testing_support::WriteSpeechWav(media->Path("speech.wav"), kSpeech, 10);
  }
  static void TearDownTestSuite() { delete media; }
  void SetUp() override { out = std::make_unique<MediaFolder>(); }

  // Callers edit the result by position: index 0 is the command, replaced by "render" in the melt
  // test, and index 2 is clip2. Keep those places when adding arguments; `more` goes at the end.
  static std::vector<std::string> Args(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"report", media->Path("two words/cam 1.mkv"), media->Path("cam2.mkv"), "-c",
                                     media->Path("speech.wav"), "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Holds just what the readers look at: the files' names, clip1's sound, the rate and the source
  // of the sound. It has no segments, because the cuts are compared with kExpectedCuts.
  static EditorProject Project() {
    EditorProject p;
    p.clip1.path = media->Path("two words/cam 1.mkv");
    p.clip1.url = cli::exports::FileUrl(p.clip1.path);
    p.clip1.audio_channels = 1;
    p.clip2.path = media->Path("cam2.mkv");
    p.clip2.url = cli::exports::FileUrl(p.clip2.path);
    p.control = cli::exports::MediaFile();
    p.control->path = media->Path("speech.wav");
    p.control->url = cli::exports::FileUrl(p.control->path);
    p.report.fps_numerator = 25;
    p.report.sound_source = "control";  // a recording of its own is the output's sound
    return p;
  }
  // A file that cannot be opened gives an empty string, so a missing output shows up in the check
  // of its contents.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static MediaFolder* media;
  std::unique_ptr<MediaFolder> out;
};
MediaFolder* CommandExport::media = nullptr;

// Extensions match in any case, .xml means xmeml while .fcpxml has a format of its own, and
// --format wins over the name: cut.txt with mlt holds an MLT project, though .txt alone gives the
// text report.
TEST_F(CommandExport, TheOutputsExtensionOrFormatChoosesTheExport) {
  const struct {
    const char* file;
    std::vector<std::string> format;
    const Format* expected;
  } cases[] = {{"cut.fcpxml", {}, &kFormats[0]}, {"cut.FCPXML", {}, &kFormats[0]}, {"cut.xml", {}, &kFormats[1]},
               {"cut.mlt", {}, &kFormats[2]},    {"cut.otio", {}, &kFormats[3]},   {"cut.Otio", {}, &kFormats[3]},
               {"cut.txt", {"--format", "mlt"}, &kFormats[2]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> more = {"-o", out->Path(c.file)};
    more.insert(more.end(), c.format.begin(), c.format.end());
    const CommandResult r = RunVarnello(Args(more));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(c.expected->read(Read(out->Path(c.file)), Project()), kExpectedCuts);
  }
  const CommandResult text = RunVarnello(Args({"-o", out->Path("cut.TXT")}));
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(Read(out->Path("cut.TXT")).find("2 switch points"), std::string::npos);

  // An unknown extension is refused with exit code 2 and a message naming the file, not written in
  // some default format.
  const CommandResult unknown = RunVarnello(Args({"-o", out->Path("cut.doc")}));
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("cut.doc: the report's format is not known from its extension"), std::string::npos)
      << unknown.err;
  // To standard output with --format.
  const CommandResult piped = RunVarnello(Args({"--format", "otio"}));
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(OtioCuts(piped.out, Project()), kExpectedCuts);
}

TEST_F(CommandExport, EveryFormatIsChosenByEachOfItsExtensions) {
  // Goes through the command's own list, so a newly registered format is tested here without a new
  // case.
  for (const cli::exports::ExportFormat* format : cli::exports::ExportFormats()) {
    for (const std::string& extension : format->extensions) {
      SCOPED_TRACE(extension);
      std::vector<std::string> args = Args({"-o", out->Path("cut" + extension)});
      args.erase(std::find(args.begin(), args.end(), "-q"));  // for the line that names the format written
      const CommandResult r = RunVarnello(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_NE(r.err.find(" (" + std::string(format->name) + ", 2 switch points)\n"), std::string::npos) << r.err;
    }
  }
}

TEST(ExportFormats, TheReportsHelpNamesAndDescribesEveryFormat) {
  const CommandResult help = RunVarnello({"report", "--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  for (const cli::exports::ExportFormat* format : cli::exports::ExportFormats()) {
    SCOPED_TRACE(format->name);
    EXPECT_NE(help.out.find(std::string(format->name) + " (" + format->description + ")"), std::string::npos)
        << help.out;
    // The comma or bracket after it marks the extension's end, so a longer extension that begins
    // with the same letters cannot stand in for a missing one.
    for (const std::string& extension : format->extensions)  // in -o's list
      EXPECT_TRUE(help.out.find(extension + ",") != std::string::npos ||
                  help.out.find(extension + ")") != std::string::npos)
          << extension;
  }
}

TEST_F(CommandExport, FinalCut7DescribesEachFileByItsOwnRateAndLength) {
  // clip2 at 30 fps for as long as clip1's 250 frames at 25: 300 frames of its own.
  const std::string cam2 = out->Path("cam2 30p.mkv");
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=rate=30:size=160x120:duration=10 "
                             "-c:v ffv1 '" + cam2 + "'";
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0);
  std::vector<std::string> args = Args({"-o", out->Path("cut.xml")});
  // Replaces clip2 with the 30 fps file; clip1 and the recording stay those of the fixture.
  args[2] = cam2;
  const CommandResult r = RunVarnello(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = Read(out->Path("cut.xml"));
  XmlDocument doc = Parse(text);
  ASSERT_TRUE(doc) << text;
  EXPECT_EQ(Attribute(Nodes(doc.get(), "/xmeml")[0], "version"), "5");
  const struct {
    const char* id;
    const char* timebase;
    const char* duration;
  } files[] = {{"file-1", "25", "250"}, {"file-2", "30", "300"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.id);
    // The pathurl condition picks the element that describes the file in full, not one that only
    // refers to it by id.
    const std::string file = "//file[@id='" + std::string(f.id) + "' and pathurl]";
    EXPECT_EQ(Text(doc.get(), file + "/rate/timebase"), f.timebase);
    EXPECT_EQ(Text(doc.get(), file + "/rate/ntsc"), "FALSE");
    EXPECT_EQ(Text(doc.get(), file + "/duration"), f.duration);
    EXPECT_EQ(Text(doc.get(), file + "/media/video/samplecharacteristics/rate/timebase"), f.timebase);
  }
  // The sequence stays at clip1's rate.
  EXPECT_EQ(Text(doc.get(), "/xmeml/sequence/rate/timebase"), "25");
}

TEST_F(CommandExport, MeltRendersTheMltProjectAsTheCommandRendersTheCut) {
  const std::string project = out->Path("cut.mlt"), melted = out->Path("melt.mkv"), rendered = out->Path("render.mkv");
  ASSERT_EQ(RunVarnello(Args({"-o", project})).exit_code, 0);
  // The path is quoted for the shell because of possible spaces, and melt's output goes to a log
  // that the assertion below shows if it fails. The ffv1 codec is lossless, here and in the
  // render, so compression cannot alter the pictures the two are compared by.
  const std::string melt = "melt -quiet '" + project + "' -consumer 'avformat:" + melted +
                           "' vcodec=ffv1 acodec=pcm_s16le > '" + out->Path("melt.log") + "' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << "melt failed (tools/install-deps installs it): " << Read(out->Path("melt.log"));
  std::vector<std::string> render = Args({"-o", rendered, "--codec", "ffv1"});
  render[0] = "render";
  const CommandResult r = RunVarnello(render);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::vector<int> by_melt = CamerasOf(melted), by_render = CamerasOf(rendered);
  // The lengths are settled before the loop indexes both lists. A project whose inclusive out
  // points were off by one would already fail here.
  ASSERT_EQ(by_render.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(by_melt.size(), by_render.size());
  for (size_t n = 0; n < by_render.size(); ++n) ASSERT_EQ(by_melt[n], by_render[n]) << "frame " << n;
  // Agreement alone would also hold if both were wrong in the same way, so the switches are pinned
  // to kExpectedCuts: 73 is clip1's last frame before the cut, 74 clip2's first, and 184 the
  // return to clip1.
  EXPECT_EQ(by_render[73], 1);
  EXPECT_EQ(by_render[74], 2);
  EXPECT_EQ(by_render[184], 1);
}

}  // namespace
