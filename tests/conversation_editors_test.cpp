// A three-person conversation with a wide camera, cut by the command and
// exported for every editor: `varnello report --speaker ... --wide ... -o
// cut.EXT` on cameras as cameras write them (H.264 in MP4 and MOV with
// their own sound, the guest's started late and placed by its timecode) and
// microphones spoken by espeak-ng: the host's a file of its own, the
// guest's its camera's own sound (from the camera's late start), the third
// person's a channel of a multitrack recorder's file. Every export is read back against the JSON report of the same
// run: the FCPXML valid by the 1.9 DTD with the four cameras as angles and each microphone where the report placed it;
// the xmeml, OTIO and EDL with every cut's camera, in and out; Shotcut's and Kdenlive's projects opened and saved by
// the editors, and Shotcut's rendered by melt, frame by frame the report's camera and the frame it shows.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/conversation_cameras.h"
#include "tests/support/conversation_sound.h"
#include "tests/support/editor_sessions.h"
#include "tests/support/placed_entries.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Attribute;
using testing_support::CommandResult;
using testing_support::EntriesOf;
using testing_support::KdenliveTrackClips;
using testing_support::MediaFolder;
using testing_support::Nodes;
using testing_support::Parse;
using testing_support::Placed;
using testing_support::SaveInKdenlive;
using testing_support::Text;
using testing_support::XmemlPlaced;
using testing_support::XmlDocument;

constexpr int kGuestStart = 20;  // the guest's camera started 20 frames (0.667 s) late
constexpr const char* kTimecode = "10:00:00;00";
const char* const kCameraNames[] = {"host.mp4", "guest.mov", "third.mp4", "wide.mp4"};
// The microphones as the editors name them, their files, and where each
// starts on the output, in frames: the guest's is its camera's sound, the
// third person's the recorder's third channel.
const char* const kMicrophoneNames[] = {"microphone-1.wav", "guest.mov", "recorder.wav channel 3"};
const char* const kMicrophoneFiles[] = {"microphone-1.wav", "guest.mov", "recorder.wav"};
const int kMicrophoneStarts[] = {0, kGuestStart, 0};

// "10:00:01;02" (drop-frame, at 29.97) or "10:00:01:02" in frames counted at 30 a second.
int64_t FramesOfTimecode(const std::string& tc) {
  int h = 0, m = 0, s = 0, f = 0;
  char separator = ':';
  EXPECT_EQ(std::sscanf(tc.c_str(), "%d:%d:%d%c%d", &h, &m, &s, &separator, &f), 5) << tc;
  const int64_t minutes = h * 60 + m;
  int64_t frames = (minutes * 60 + s) * 30 + f;
  if (separator == ';') frames -= 2 * (minutes - minutes / 10);
  return frames;
}

class ConversationEditors : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = std::make_unique<MediaFolder>();
    sound = testing_support::WriteConversation(media->folder, 3, true);
    testing_support::ConversationCameraOptions options;
    options.frames = static_cast<int>(sound.seconds * 30000 / 1001);
    options.timecode = kTimecode;
    // Each camera records the room as its nearest microphone hears it.
    options.cameras = {{kCameraNames[0], 0, 0, sound.microphones[0], "aac"},
                       {kCameraNames[1], kGuestStart, 0, sound.microphones[1], "pcm_s16le"},
                       {kCameraNames[2], 0, 0, sound.microphones[2], "aac"},
                       {kCameraNames[3], 0, 0, sound.microphones[0], "aac"}};
    camera_options = options;
    cameras = testing_support::WriteConversationCameras(media->folder, options);
    arguments = {"--speaker", cameras[0] + "=" + sound.microphones[0],    "--speaker", cameras[1],
                 "--speaker", cameras[2] + "=" + sound.multitrack + ":3", "--wide",    cameras[3]};
    const std::string json = Export("json");
    ASSERT_FALSE(json.empty());
    report = nlohmann::json::parse(testing_support::ReadFile(json));
  }
  static void TearDownTestSuite() { media.reset(); }

  // The command's export of the conversation to cut.EXT; "" (a failure
  // recorded) where the command fails.
  static std::string Export(const std::string& extension) {
    const std::string path = media->Path("cut." + extension);
    std::vector<std::string> args = {"report", "-q"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.insert(args.end(), {"-o", path});
    const CommandResult result = testing_support::RunVarnello(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.exit_code == 0 ? path : "";
  }

  // Where each camera's first frame is on the output, in frames.
  static int StartOf(int camera) { return camera == 1 ? kGuestStart : 0; }
  static int CameraNamed(const std::string& name) {
    for (int c = 0; c < 4; ++c)
      if (name == kCameraNames[c]) return c;
    return -1;
  }

  // The report's segments as cuts: each camera from the frame on screen then.
  static std::vector<Placed> ReportedCuts() {
    std::vector<Placed> cuts;
    for (const nlohmann::json& segment : report["segments"]) {
      const int camera = segment["camera"];
      const int64_t first = segment["first_frame"];
      const std::string path = segment["path"];
      EXPECT_EQ(fs::path(path).filename().string(), kCameraNames[camera]);
      cuts.push_back({first, first - StartOf(camera), segment["frames"], kCameraNames[camera]});
    }
    return cuts;
  }

  // The report's placement of an input against the first camera, in
  // seconds: "guest.mov: placed by its timecode, 0.667 s after host.mp4".
  static double ReportedStart(const std::string& name) {
    for (const nlohmann::json& line : report["placements"]) {
      const std::string text = line;
      if (text.find(name + ":") == std::string::npos) continue;
      if (text.find(": the first camera") != std::string::npos) return 0;
      for (const char* side : {" s after ", " s before "}) {
        const size_t at = text.find(side);
        if (at == std::string::npos) continue;
        size_t from = at;
        while (from > 0 && (std::isdigit(static_cast<unsigned char>(text[from - 1])) || text[from - 1] == '.')) --from;
        const double seconds = std::stod(text.substr(from, at - from));
        return std::string(side) == " s after " ? seconds : -seconds;
      }
      if (text.find(", with ") != std::string::npos) return 0;
      ADD_FAILURE() << "no placement in " << text;
    }
    ADD_FAILURE() << "the report places no " << name;
    return 0;
  }

  static std::string MicrophonePath(int n) {
    return n == 0 ? sound.microphones[0] : n == 1 ? cameras[1] : sound.multitrack;
  }
  static int64_t Frames() { return report["frames"]; }

  // The microphones as Shotcut and Kdenlive place them: as above, each to
  // the output's end (a camera's clip there lasts as long as its pictures).
  static std::vector<Placed> MltMicrophones() {
    std::vector<Placed> placed;
    for (int n = 0; n < 3; ++n)
      placed.push_back({kMicrophoneStarts[n], 0, Frames() - kMicrophoneStarts[n], kMicrophoneFiles[n]});
    return placed;
  }

  // Each microphone as the report places it: from output frame 0 or its
  // start, from its first sample, to the output's end or the last whole
  // frame of its sound (guest.mov's ends a few samples short of its last picture's end).
  static std::vector<Placed> ReportedMicrophones() {
    std::vector<Placed> placed;
    for (int n = 0; n < 3; ++n) {
      const int64_t whole = SoundSamples(MicrophonePath(n)) * 30000 / (48000 * 1001);
      placed.push_back(
          {kMicrophoneStarts[n], 0, std::min<int64_t>(Frames() - kMicrophoneStarts[n], whole), kMicrophoneFiles[n]});
    }
    return placed;
  }

  // The samples of a file's first sound track, at 48 kHz.
  static int64_t SoundSamples(const std::string& path) {
    const CommandResult probe =
        testing_support::RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=duration_ts,sample_rate", "-of", "csv=p=0", path});
    int rate = 0;
    long long samples = 0;
    EXPECT_EQ(std::sscanf(probe.out.c_str(), "%d,%lld", &rate, &samples), 2) << probe.out << probe.err;
    EXPECT_EQ(rate, 48000) << path;
    return samples;
  }

  static std::unique_ptr<MediaFolder> media;
  static testing_support::ConversationSound sound;
  static testing_support::ConversationCameraOptions camera_options;
  static std::vector<std::string> cameras;
  static std::vector<std::string> arguments;
  static nlohmann::json report;
};
std::unique_ptr<MediaFolder> ConversationEditors::media;
testing_support::ConversationSound ConversationEditors::sound;
testing_support::ConversationCameraOptions ConversationEditors::camera_options;
std::vector<std::string> ConversationEditors::cameras;
std::vector<std::string> ConversationEditors::arguments;
nlohmann::json ConversationEditors::report;

TEST_F(ConversationEditors, TheReportCutsToEveryCameraAndPlacesTheLateOneByItsTimecode) {
  ASSERT_EQ(report["cameras"].size(), 4u);
  EXPECT_EQ(report["cameras"][3]["wide"], true);
  std::vector<bool> shown(4, false);
  for (const nlohmann::json& segment : report["segments"]) shown[segment["camera"].get<size_t>()] = true;
  EXPECT_EQ(shown, std::vector<bool>(4, true)) << report["segments"].dump();
  EXPECT_NEAR(ReportedStart(kCameraNames[1]), kGuestStart * 1001.0 / 30000, 0.0005);
  for (int n = 0; n < 3; ++n)
    EXPECT_NEAR(ReportedStart(MicrophonePath(n)), kMicrophoneStarts[n] * 1001.0 / 30000, 0.0005) << n;
  EXPECT_EQ(report["fps"], nlohmann::json::array({30000, 1001}));
}

// "1001/1500s", "0s", "-3/10s" in seconds.
double SecondsOf(const std::string& time) {
  EXPECT_FALSE(time.empty());
  if (time.empty()) return 0;
  const size_t slash = time.find('/');
  if (slash == std::string::npos) return std::stod(time.substr(0, time.size() - 1));
  return std::stod(time.substr(0, slash)) / std::stod(time.substr(slash + 1, time.size() - slash - 2));
}

TEST_F(ConversationEditors, FcpxmlIsValidWithFourCameraAnglesEachCutAndEveryMicrophoneLinedUp) {
  const std::string path = Export("fcpxml");
  ASSERT_FALSE(path.empty());
  const std::string dtd = std::string(VARNELLO_FORMATS_DIR) + "/FCPXMLv1_9.dtd";
  if (!fs::exists(dtd)) GTEST_SKIP() << "no DTD at " << dtd << " to validate against";
  const CommandResult lint = testing_support::RunProgram("xmllint", {"--noout", "--dtdvalid", dtd, path});
  ASSERT_EQ(lint.exit_code, 0) << lint.err;

  XmlDocument doc = Parse(testing_support::ReadFile(path));
  ASSERT_TRUE(doc);
  ASSERT_EQ(Nodes(doc.get(), "//multicam").size(), 1u);
  auto asset_of = [&](xmlNodePtr clip) {
    return Nodes(doc.get(), "//resources/asset[@id='" + Attribute(clip, "ref") + "']").at(0);
  };
  auto asset_name = [&](xmlNodePtr clip) { return Attribute(asset_of(clip), "name"); };
  // Where an angle's file starts on the multicam's timeline: its offset less
  // the part skipped, its start counted from its asset's (a camera's timecode).
  auto placed_at = [&](xmlNodePtr angle) {
    const xmlNodePtr clip = Nodes(doc.get(), "asset-clip", angle).at(0);
    return SecondsOf(Attribute(clip, "offset")) -
           (SecondsOf(Attribute(clip, "start")) - SecondsOf(Attribute(asset_of(clip), "start")));
  };
  const std::vector<xmlNodePtr> angles = Nodes(doc.get(), "//multicam/mc-angle");
  ASSERT_EQ(angles.size(), 7u);                 // four cameras, three microphones
  std::map<std::string, std::string> angle_of;  // a camera's file name: its angle's id
  for (size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(kCameraNames[n]);
    const xmlNodePtr clip = Nodes(doc.get(), "asset-clip", angles[n]).at(0);
    EXPECT_EQ(Attribute(angles[n], "name"), kCameraNames[n]);
    EXPECT_NE(Attribute(clip, "srcEnable"), "audio");
    const xmlNodePtr asset = Nodes(doc.get(), "//resources/asset[@id='" + Attribute(clip, "ref") + "']").at(0);
    EXPECT_EQ(Attribute(asset, "hasVideo"), "1");
    EXPECT_EQ(fs::path(Attribute(Nodes(doc.get(), "media-rep", asset).at(0), "src")).filename().string(),
              kCameraNames[n]);
    EXPECT_NEAR(placed_at(angles[n]), ReportedStart(kCameraNames[n]), 0.0005);
    angle_of[kCameraNames[n]] = Attribute(angles[n], "angleID");
  }
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(kMicrophoneNames[n]);
    const xmlNodePtr angle = angles[4 + n];
    EXPECT_EQ(Attribute(angle, "name"), kMicrophoneNames[n]);
    const xmlNodePtr clip = Nodes(doc.get(), "asset-clip", angle).at(0);
    EXPECT_EQ(asset_name(clip), kMicrophoneFiles[n]);
    // Its asset has the sound the angle takes, a camera's too.
    EXPECT_EQ(Attribute(asset_of(clip), "hasAudio"), "1");
    EXPECT_NEAR(placed_at(angle), ReportedStart(MicrophonePath(n)), 0.0005);
  }
  EXPECT_EQ(Attribute(Nodes(doc.get(), "asset-clip/audio-channel-source", angles[6]).at(0), "srcCh"), "3");

  // Each cut: the report's camera from the report's frame, with every microphone heard.
  const std::vector<Placed> expected = ReportedCuts();
  const std::vector<xmlNodePtr> cuts = Nodes(doc.get(), "//spine/mc-clip");
  ASSERT_EQ(cuts.size(), expected.size());
  for (size_t n = 0; n < cuts.size(); ++n) {
    SCOPED_TRACE("cut " + std::to_string(n));
    EXPECT_NEAR(SecondsOf(Attribute(cuts[n], "offset")), expected[n].at * 1001.0 / 30000, 1e-9);
    EXPECT_NEAR(SecondsOf(Attribute(cuts[n], "duration")), expected[n].count * 1001.0 / 30000, 1e-9);
    std::vector<std::string> sources;
    for (xmlNodePtr source : Nodes(doc.get(), "mc-source", cuts[n]))
      sources.push_back(Attribute(source, "angleID") + " " + Attribute(source, "srcEnable"));
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0], angle_of[expected[n].file] + " video");
    for (size_t m = 1; m < 4; ++m) EXPECT_EQ(sources[m], Attribute(angles[3 + m], "angleID") + " audio");
  }
}

TEST_F(ConversationEditors, XmemlHasEveryCutAsTheReportSaysAndEachMicrophoneOnATrack) {
  const std::string path = Export("xml");
  ASSERT_FALSE(path.empty());
  XmlDocument doc = Parse(testing_support::ReadFile(path));
  ASSERT_TRUE(doc);
  std::vector<Placed> cuts;
  for (xmlNodePtr item : Nodes(doc.get(), "//media/video/track/clipitem")) cuts.push_back(XmemlPlaced(doc.get(), item));
  EXPECT_EQ(cuts, ReportedCuts());
  std::vector<Placed> sounds;
  for (xmlNodePtr track : Nodes(doc.get(), "//media/audio/track")) {
    const std::vector<xmlNodePtr> items = Nodes(doc.get(), "clipitem", track);
    ASSERT_EQ(items.size(), 1u);
    sounds.push_back(XmemlPlaced(doc.get(), items[0]));
    if (sounds.back().file == "recorder.wav") {
      EXPECT_EQ(Text(doc.get(), "sourcetrack/trackindex", items[0]), "3");
    }
  }
  // The microphones alone: no camera's own sound beside them.
  EXPECT_EQ(sounds, ReportedMicrophones());
  // guest.mov's file has the sound its microphone's track takes.
  EXPECT_EQ(Nodes(doc.get(), "//file[name='guest.mov']/media/audio/channelcount").size(), 1u);
}

TEST_F(ConversationEditors, OtioHasEveryCutAsTheReportSaysAndEachMicrophoneOnATrack) {
  const std::string path = Export("otio");
  ASSERT_FALSE(path.empty());
  const nlohmann::json timeline = nlohmann::json::parse(testing_support::ReadFile(path));
  const nlohmann::json& tracks = timeline["tracks"]["children"];
  ASSERT_EQ(tracks.size(), 4u);  // the cuts and three microphones
  // Each clip from its place on the track, its in point counted from its media's start.
  auto placed = [](const nlohmann::json& track) {
    std::vector<Placed> items;
    int64_t at = 0;
    for (const nlohmann::json& child : track["children"]) {
      const int64_t count = child["source_range"]["duration"]["value"];
      if (child["OTIO_SCHEMA"] == "Clip.2") {
        const nlohmann::json& media = child["media_references"]["DEFAULT_MEDIA"];
        const int64_t media_start = media["available_range"]["start_time"]["value"];
        const int64_t start = child["source_range"]["start_time"]["value"];
        items.push_back({at, start - media_start, count, fs::path(media["target_url"].get<std::string>()).filename()});
      }
      at += count;
    }
    return items;
  };
  EXPECT_EQ(tracks[0]["kind"], "Video");
  EXPECT_EQ(placed(tracks[0]), ReportedCuts());
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(kMicrophoneNames[n]);
    EXPECT_EQ(tracks[n + 1]["kind"], "Audio");
    EXPECT_EQ(tracks[n + 1]["name"], kMicrophoneNames[n]);
    EXPECT_EQ(placed(tracks[n + 1]), std::vector<Placed>{ReportedMicrophones()[n]});
  }
}

TEST_F(ConversationEditors, EdlHasEveryCutAsTheReportSaysInEachCamerasOwnTimecode) {
  const std::string path = Export("edl");
  ASSERT_FALSE(path.empty());
  std::istringstream lines(testing_support::ReadFile(path));
  // The record times count from 00:00:00;00, each camera's source times
  // from its own timecode.
  const int64_t record_start = 0;
  std::vector<Placed> cuts, sounds;
  std::string line;
  while (std::getline(lines, line)) {
    char reel[16], track[8], src_in[16], src_out[16], rec_in[16], rec_out[16];
    int event = 0;
    if (std::sscanf(line.c_str(), "%d %15s %7s C %15s %15s %15s %15s", &event, reel, track, src_in, src_out, rec_in,
                    rec_out) != 7)
      continue;
    std::string name;
    ASSERT_TRUE(std::getline(lines, name));
    ASSERT_EQ(name.rfind("* FROM CLIP NAME: ", 0), 0u) << name;
    name = name.substr(18);
    const int camera = CameraNamed(name);
    const int64_t source_start =
        camera < 0 ? 0 : FramesOfTimecode(testing_support::CameraTimecode(camera_options, StartOf(camera)));
    const int64_t at = FramesOfTimecode(rec_in) - record_start;
    const Placed placed{at, FramesOfTimecode(src_in) - source_start, FramesOfTimecode(rec_out) - record_start - at,
                        name};
    EXPECT_EQ(FramesOfTimecode(src_out) - FramesOfTimecode(src_in), placed.count) << line;
    if (std::string(track) == "V") {
      EXPECT_EQ(reel, "CAM" + std::to_string(camera + 1)) << line;
      cuts.push_back(placed);
    } else {
      sounds.push_back(placed);
    }
  }
  EXPECT_EQ(cuts, ReportedCuts());
  EXPECT_EQ(sounds, ReportedMicrophones());
}

// What each output frame of the report shows: its camera, at the frame on screen then.
std::vector<testing_support::CameraFrame> ReportedFrames(const nlohmann::json& report) {
  std::vector<int> shown;
  for (const nlohmann::json& segment : report["segments"])
    shown.insert(shown.end(), segment["frames"].get<size_t>(), segment["camera"].get<int>());
  return testing_support::PlannedFrames(shown, {0, kGuestStart, 0, 0});
}

TEST_F(ConversationEditors, ShotcutSavesTheCutAndMeltRendersEachFrameOfTheReportsCamera) {
  if (!testing_support::OnPath("shotcut")) GTEST_SKIP() << "shotcut is not installed (tools/install-deps installs it)";
  const std::string exported = Export("mlt");
  ASSERT_FALSE(exported.empty());
  const std::string folder = media->Path("shotcut");
  fs::create_directories(folder);
  const std::string path = folder + "/cut.mlt";
  fs::copy_file(exported, path, fs::copy_options::overwrite_existing);
  ASSERT_EQ(testing_support::OpenAndSaveInShotcut(folder, path), "");

  XmlDocument doc = Parse(testing_support::ReadFile(path));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Attribute(Nodes(doc.get(), "/mlt")[0], "title").rfind("Shotcut version", 0), 0u) << "not saved by Shotcut";
  // Every camera and sound file in the bin once: guest.mov's sound is its camera's.
  std::vector<std::string> bin;
  for (const Placed& p : EntriesOf(doc.get(), Nodes(doc.get(), "/mlt/playlist[@id='main_bin']").at(0), 30000, 1001))
    bin.push_back(p.file);
  EXPECT_EQ(bin, (std::vector<std::string>{"host.mp4", "guest.mov", "third.mp4", "wide.mp4", "microphone-1.wav",
                                           "recorder.wav"}));
  const std::vector<xmlNodePtr> tractor = Nodes(doc.get(), "/mlt/tractor[property[@name='shotcut']='1']");
  ASSERT_EQ(tractor.size(), 1u);
  const std::vector<xmlNodePtr> tracks = Nodes(doc.get(), "track", tractor[0]);
  ASSERT_EQ(tracks.size(), 5u);  // the background, the cuts, three microphones
  auto playlist = [&](size_t n) {
    return Nodes(doc.get(), "/mlt/playlist[@id='" + Attribute(tracks[n], "producer") + "']").at(0);
  };
  EXPECT_EQ(Attribute(tracks[1], "hide"), "audio");  // the cameras' own sound is not the program's
  EXPECT_EQ(EntriesOf(doc.get(), playlist(1), 30000, 1001), ReportedCuts());
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(kMicrophoneNames[n]);
    EXPECT_EQ(Attribute(tracks[2 + n], "hide"), "video");  // heard
    // Shotcut counts a chain's frames from the file's start: the in point is left out.
    std::vector<Placed> entries = EntriesOf(doc.get(), playlist(2 + n), 30000, 1001);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].in = 0;
    EXPECT_EQ(entries[0], MltMicrophones()[n]);
  }

  const std::string rendered = folder + "/melt.mkv";
  const std::string melt = "melt -quiet '" + path + "' -consumer 'avformat:" + rendered +
                           "' vcodec=ffv1 acodec=pcm_s16le > '" + folder + "/melt.log' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(folder + "/melt.log");
  const testing_support::CameraFramesCheck check =
      testing_support::CheckCameraFrames(rendered, cameras, ReportedFrames(report), 30);
  EXPECT_EQ(check.wrong, 0) << check.Summary();
  EXPECT_EQ(check.black, 0) << check.Summary();
}

TEST_F(ConversationEditors, KdenliveSavesEveryCutAndEachMicrophoneOnATrackOfItsOwn) {
  const std::string project_path = Export("kdenlive");
  ASSERT_FALSE(project_path.empty());
  const std::string saved = media->Path("saved.kdenlive"), work = media->Path("kdenlive");
  ASSERT_EQ(SaveInKdenlive(project_path, saved, work, media->Path("save.log")), "");
  const std::vector<Placed> expected = ReportedCuts();
  for (const std::string& path : {project_path, saved}) {
    SCOPED_TRACE(path);
    XmlDocument doc = Parse(testing_support::ReadFile(path));
    ASSERT_TRUE(doc);
    // Four cameras and two sound files in the bin (guest.mov's sound is its camera's clip).
    EXPECT_EQ(Nodes(doc.get(), "/mlt/playlist[@id='main_bin']/entry").size(), 6u);
    auto track_clips = [&](const std::string& name) { return KdenliveTrackClips(doc.get(), name, 30000, 1001); };
    EXPECT_EQ(track_clips("cuts"), expected);
    for (size_t n = 0; n < 3; ++n) {
      SCOPED_TRACE(kMicrophoneNames[n]);
      EXPECT_EQ(track_clips(kMicrophoneNames[n]), std::vector<Placed>{MltMicrophones()[n]});
      const std::vector<xmlNodePtr> track = Nodes(doc.get(), "/mlt/tractor[property[@name='kdenlive:track_name']='" +
                                                                 std::string(kMicrophoneNames[n]) + "']/track");
      ASSERT_FALSE(track.empty());
      EXPECT_EQ(Attribute(track[0], "hide"), "video");  // heard, not muted
    }
  }
}

}  // namespace
