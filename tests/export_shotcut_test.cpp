// The MLT export opened in Shotcut itself: Shotcut, on a virtual display of
// its own with a home of its own, opens the project and saves it, and the
// project it writes must hold every cut on its timeline at its frame (each
// entry's place, in and out), both cameras and the microphone in its bin,
// the output's sound and the microphone lined up on audio tracks, and a
// marker at each switch naming its pause, and melt must render what it
// saved as the command renders the cut. The inputs: two cameras at 29.97,
// and again at 59.94, with drop-frame timecodes 1.5 s apart and a lavalier
// started before both.
// Also, without Shotcut: the microphone's recording as the output's sound.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/editor_sessions.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Attribute;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::Nodes;
using testing_support::OnPath;
using testing_support::OpenAndSaveInShotcut;
using testing_support::Parse;
using testing_support::RunVarnello;
using testing_support::Text;
using testing_support::XmlDocument;

// The shoot at each drop-frame rate: clip2's timecode 1.5 s (45 or 90
// frames) after clip1's, across a minute whose first frame numbers
// drop-frame counting skips (47 or 94 counted without): --trim starts the
// output there. The lavalier started 0.25 s before clip1.
struct ShootRate {
  const char* name;
  unsigned num, den;
  const char *timecode1, *timecode2;
  int64_t clip2_late;  // frames
};
const ShootRate kRates[] = {{"at_29_97", 30000, 1001, "00:00:59;15", "00:01:01;02", 45},
                            {"at_59_94", 60000, 1001, "00:00:59;20", "00:01:00;54", 90}};
constexpr double kLavalierEarly = 0.25;

// A time as MLT writes it, in frames at the rate: "90", or Shotcut's "00:00:03.003".
int64_t FramesOf(const std::string& time, const ShootRate& rate) {
  if (time.find(':') == std::string::npos) return std::stoll(time);
  const double seconds =
      std::stod(time.substr(0, 2)) * 3600 + std::stod(time.substr(3, 2)) * 60 + std::stod(time.substr(6));
  return std::llround(seconds * rate.num / rate.den);
}

// The file's frame (counted at the rate from its first picture) on screen at output frame 0.
int64_t FramesBeforeOutput(double file_start_seconds, const ShootRate& rate) {
  return static_cast<int64_t>(std::floor(-file_start_seconds * rate.num / rate.den + 1e-6));
}

struct Placed {
  int64_t position, in, out;
  std::string file;  // the file's name
  bool operator==(const Placed& o) const {
    return position == o.position && in == o.in && out == o.out && file == o.file;
  }
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << "{at " << p.position << ": " << p.file << " " << p.in << "-" << p.out << "}";
}

// The file name of a producer's resource.
std::string FileOf(xmlDocPtr doc, const std::string& producer) {
  const std::string resource = Text(doc, "/mlt/*[@id='" + producer + "']/property[@name='resource']");
  return fs::path(resource).filename().string();
}

// Each entry of a playlist at its place on the timeline, blanks counted.
std::vector<Placed> EntriesOf(xmlDocPtr doc, xmlNodePtr playlist, const ShootRate& rate) {
  std::vector<Placed> placed;
  int64_t position = 0;
  for (xmlNodePtr item = playlist->children; item; item = item->next) {
    if (item->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(item->name);
    if (name == "blank") position += FramesOf(Attribute(item, "length"), rate);
    if (name != "entry") continue;
    const int64_t in = FramesOf(Attribute(item, "in"), rate), out = FramesOf(Attribute(item, "out"), rate);
    placed.push_back({position, in, out, FileOf(doc, Attribute(item, "producer"))});
    position += out - in + 1;
  }
  return placed;
}

class ShotcutProject : public testing::TestWithParam<ShootRate> {
 protected:
  // The shoot at the test's rate, made once for the tests at that rate.
  static const MediaFolder& Media() {
    const ShootRate& rate = GetParam();
    std::unique_ptr<MediaFolder>& media = shoots[rate.name];
    if (media) return *media;
    media = std::make_unique<MediaFolder>();
    // 8 s of clip1 and 6.67 s of clip2: 240 and 200 frames at 29.97.
    const double fps = static_cast<double>(rate.num) / rate.den;
    for (int camera : {1, 2}) {
      testing_support::EncodedCamera cam = testing_support::ConstantRate(
          static_cast<int>(std::lround((camera == 1 ? 8.0 : 20.0 / 3) * fps)), rate.num, rate.den);
      cam.camera = camera;
      cam.width = 64;
      cam.height = 48;
      cam.audio_codec = camera == 1 ? "pcm_s16le" : "";
      cam.timecode = camera == 1 ? rate.timecode1 : rate.timecode2;
      testing_support::WriteEncodedCamera(Media().Path("cam" + std::to_string(camera) + ".mov"), cam);
    }
    // Pauses from 3.25 and 5.75 s of its own time: 1.5 and 4.0 s into the output.
    testing_support::WriteSpeechWav(Media().Path("lav.wav"),
                                    {{3.25, true}, {1.2, false}, {1.3, true}, {1.2, false}, {1.55, true}}, 8.5);
    return *media;
  }
  static void TearDownTestSuite() { shoots.clear(); }

  static std::vector<std::string> Inputs(const std::vector<std::string>& more, const char* command = "report") {
    std::vector<std::string> args = {command,
                                     Media().Path("cam1.mov"),
                                     Media().Path("cam2.mov"),
                                     "-c",
                                     Media().Path("lav.wav"),
                                     "--offset-control",
                                     "-0.25",
                                     "--trim",
                                     "--psec",
                                     "1",
                                     "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  static nlohmann::json Report(const std::vector<std::string>& more) {
    std::vector<std::string> args = Inputs(more);
    args.insert(args.end(), {"--format", "json"});
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }
  static std::string Export(const std::vector<std::string>& more, const std::string& path) {
    std::vector<std::string> args = Inputs(more);
    args.insert(args.end(), {"-o", path});
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return testing_support::ReadFile(path);
  }

  // Every cut of the report as the video track places it: each camera's
  // file entered at the frame on screen then (clip1 45 frames in, as it
  // started before the output).
  static std::vector<Placed> ExpectedCuts(const nlohmann::json& report) {
    std::vector<Placed> cuts;
    for (const nlohmann::json& s : report["segments"]) {
      const int64_t first = s["first_frame"], last = s["last_frame"];
      const bool clip2 = s["source"] == "clip2";
      const int64_t into = clip2 ? 0 : GetParam().clip2_late;
      cuts.push_back({first, first + into, last + into, clip2 ? "cam2.mov" : "cam1.mov"});
    }
    return cuts;
  }

  static std::map<std::string, std::unique_ptr<MediaFolder>> shoots;
};
std::map<std::string, std::unique_ptr<MediaFolder>> ShotcutProject::shoots;

TEST_P(ShotcutProject, ShotcutOpensEveryCutOnItsTimelineAndSavesItAsItWas) {
  const ShootRate& rate = GetParam();
  if (!OnPath("shotcut")) GTEST_SKIP() << "shotcut is not installed (tools/install-deps installs it)";
  for (const char* program : {"Xvfb", "xdotool"})
    ASSERT_TRUE(OnPath(program)) << program << " is not installed (tools/install-deps installs it)";
  // The output carries clip1's sound: the microphone lies on a muted track of its own.
  const nlohmann::json report = Report({"--sound", "clip1"});
  ASSERT_GE(report["segments"].size(), 3u) << report;
  const std::string folder = Media().Path("shotcut");
  fs::create_directories(folder);
  const std::string project = folder + "/cut.mlt";
  Export({"--sound", "clip1"}, project);
  const std::string failure = OpenAndSaveInShotcut(folder, project);
  ASSERT_EQ(failure, "");

  XmlDocument doc = Parse(testing_support::ReadFile(project));
  ASSERT_TRUE(doc);
  const xmlNodePtr root = Nodes(doc.get(), "/mlt")[0];
  EXPECT_EQ(Attribute(root, "title").rfind("Shotcut version", 0), 0u) << "not saved by Shotcut";
  EXPECT_EQ(Attribute(root, "producer"), "main_bin");
  const std::vector<xmlNodePtr> tractor = Nodes(doc.get(), "/mlt/tractor[property[@name='shotcut']='1']");
  ASSERT_EQ(tractor.size(), 1u);

  // The bin: both cameras and the microphone, each whole.
  const std::vector<xmlNodePtr> main_bin = Nodes(doc.get(), "/mlt/playlist[@id='main_bin']");
  ASSERT_EQ(main_bin.size(), 1u);
  std::vector<std::string> bin;
  for (const Placed& p : EntriesOf(doc.get(), main_bin[0], rate)) bin.push_back(p.file);
  EXPECT_EQ(bin, (std::vector<std::string>{"cam1.mov", "cam2.mov", "lav.wav"}));

  // The tracks as the timeline shows them: background, the cuts, the sounds.
  std::vector<xmlNodePtr> tracks = Nodes(doc.get(), "track", tractor[0]);
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_EQ(Attribute(tracks[0], "producer"), "background");
  std::vector<xmlNodePtr> playlists;
  for (xmlNodePtr track : tracks) {
    const std::vector<xmlNodePtr> found = Nodes(doc.get(), "/mlt/playlist[@id='" + Attribute(track, "producer") + "']");
    ASSERT_EQ(found.size(), 1u) << Attribute(track, "producer");
    playlists.push_back(found[0]);
  }
  const xmlNodePtr video = playlists[1];
  EXPECT_EQ(Text(doc.get(), "property[@name='shotcut:video']", video), "1");
  EXPECT_EQ(Attribute(tracks[1], "hide"), "audio");  // the cameras' own sound muted
  EXPECT_EQ(EntriesOf(doc.get(), video, rate), ExpectedCuts(report));

  const int64_t frames = report["segments"].back()["last_frame"].get<int64_t>() + 1;
  const double clip1_start = -static_cast<double>(rate.clip2_late) * rate.den / rate.num;
  const struct {
    const char* hide;
    Placed sound;
  } sounds[] = {{"video", {0, rate.clip2_late, rate.clip2_late + frames - 1, "cam1.mov"}},
                {"both",
                 {0, FramesBeforeOutput(clip1_start - kLavalierEarly, rate),
                  FramesBeforeOutput(clip1_start - kLavalierEarly, rate) + frames - 1, "lav.wav"}}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sounds[i].sound.file);
    const xmlNodePtr audio = playlists[2 + i];
    EXPECT_EQ(Text(doc.get(), "property[@name='shotcut:audio']", audio), "1");
    EXPECT_EQ(Attribute(tracks[2 + i], "hide"), sounds[i].hide);
    EXPECT_EQ(EntriesOf(doc.get(), audio, rate), std::vector<Placed>{sounds[i].sound});
  }
  // Shotcut's transitions: each track's sound mixed, the video blended.
  EXPECT_EQ(Nodes(doc.get(), "transition[property[@name='mlt_service']='mix']", tractor[0]).size(), 3u);
  EXPECT_EQ(Nodes(doc.get(), "transition[property[@name='mlt_service']='frei0r.cairoblend']", tractor[0]).size(), 1u);

  // A marker at each switch, named with the pause behind it.
  const std::vector<xmlNodePtr> markers =
      Nodes(doc.get(), "properties[@name='shotcut:markers']/properties", tractor[0]);
  ASSERT_EQ(markers.size(), report["switches"].size());
  for (size_t i = 0; i < markers.size(); ++i) {
    const nlohmann::json& s = report["switches"][i];
    char text[32];
    std::snprintf(text, sizeof text, "pause %.1f s", s["pause"]["seconds"].get<double>());
    EXPECT_EQ(Text(doc.get(), "property[@name='text']", markers[i]), text);
    EXPECT_EQ(FramesOf(Text(doc.get(), "property[@name='start']", markers[i]), rate), s["frame"].get<int64_t>());
  }

  // melt renders the project as Shotcut saved it with the command's cameras, frame for frame.
  std::vector<std::string> render =
      Inputs({"--sound", "clip1", "--codec", "ffv1", "-o", folder + "/render.mkv"}, "render");
  const CommandResult rendered = RunVarnello(render);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
  const std::string melt = "melt -quiet '" + project + "' -consumer 'avformat:" + folder +
                           "/melt.mkv' vcodec=ffv1 acodec=pcm_s16le > '" + folder + "/melt.log' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(folder + "/melt.log");
  const std::vector<int> by_melt = testing_support::CamerasOf(folder + "/melt.mkv");
  const std::vector<int> by_render = testing_support::CamerasOf(folder + "/render.mkv");
  ASSERT_EQ(by_melt.size(), static_cast<size_t>(frames));
  EXPECT_EQ(by_melt, by_render);
}

TEST_P(ShotcutProject, TheMicrophonesRecordingIsTheSoundWhereTheOutputCarriesIt) {
  const ShootRate& rate = GetParam();
  const nlohmann::json report = Report({});
  ASSERT_EQ(report["sound"]["source"], "control");
  XmlDocument doc = Parse(Export({}, Media().Path("control-sound.mlt")));
  ASSERT_TRUE(doc);
  const std::vector<xmlNodePtr> tracks = Nodes(doc.get(), "/mlt/tractor/track");
  ASSERT_EQ(tracks.size(), 3u);  // no second track of the microphone
  EXPECT_EQ(Attribute(tracks[2], "hide"), "video");
  const int64_t frames = report["segments"].back()["last_frame"].get<int64_t>() + 1;
  const int64_t in = FramesBeforeOutput(-static_cast<double>(rate.clip2_late) * rate.den / rate.num - kLavalierEarly, rate);
  EXPECT_EQ(EntriesOf(doc.get(), Nodes(doc.get(), "/mlt/playlist[@id='sound']")[0], rate),
            (std::vector<Placed>{{0, in, in + frames - 1, "lav.wav"}}));
  EXPECT_EQ(EntriesOf(doc.get(), Nodes(doc.get(), "/mlt/playlist[@id='cuts']")[0], rate), ExpectedCuts(report));
}

INSTANTIATE_TEST_SUITE_P(DropFrame, ShotcutProject, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<ShootRate>& info) { return std::string(info.param.name); });

}  // namespace
