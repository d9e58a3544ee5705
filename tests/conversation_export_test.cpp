// A conversation's cut in every editor's export: three people's cameras and
// a wide one (guest.mkv started 0.4 s after host.mkv, third.mkv 0.2 s
// before it), 5 s at 25 fps cut over all four, and three microphones lined
// up under the cut: a file of its own started 0.3 s before the output, the
// second channel of a four-channel recorder started 0.12 s after it, and
// third.mkv's own sound. Each camera's pictures tell it by their chroma and
// their frame number by two grey levels, so that a render shows which
// camera and which of its frames each output frame is. The FCPXML is valid
// by the 1.9 DTD with every camera an angle; the xmeml, OTIO and EDL read
// back hold every cut (its camera, in and out) and every microphone lined
// up; Shotcut and Kdenlive open and save their projects with nothing moved,
// and melt renders Shotcut's, frame by frame, as the cut shows each camera.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "export/editor_exports.h"
#include "export/editor_project.h"
#include "export/export_kdenlive.h"
#include "export/text_escaping.h"
#include "tests/support/editor_sessions.h"
#include "tests/support/placed_entries.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

namespace fs = std::filesystem;
using cli::exports::EditorProject;
using cli::exports::MediaFile;
using cli::exports::SoundRecording;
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

struct Camera {
  const char* file;
  int chroma;                    // its pictures' blue-difference level
  int64_t start_num, start_den;  // where its first picture is on the output, in seconds
};
const Camera kCameras[] = {
    {"host.mkv", 40, 0, 1}, {"guest.mkv", 100, 2, 5}, {"third.mkv", 160, -1, 5}, {"wide.mkv", 220, 0, 1}};
constexpr int kFileFrames = 150;  // 6 s of each camera and microphone
constexpr int kFrames = 125;      // the output's
// The camera of each 25 frames of the output, from 1 (4: the wide one).
const int kCuts[] = {1, 2, 4, 3, 1};

// Each cut opens its camera at the picture on screen then: guest.mkv 10
// frames late, third.mkv 5 early.
const std::vector<Placed> kExpectedCuts = {{0, 0, 25, "host.mkv"},
                                           {25, 15, 25, "guest.mkv"},
                                           {50, 50, 25, "wide.mkv"},
                                           {75, 80, 25, "third.mkv"},
                                           {100, 100, 25, "host.mkv"}};
// Each microphone from the output frame nearest its start: host.wav 7.5
// frames early (rounded away from zero: 8), recorder.wav 3 late, third.mkv 5 early.
const std::vector<Placed> kExpectedMicrophones = {
    {0, 8, 125, "host.wav"}, {3, 0, 122, "recorder.wav", 2}, {0, 5, 125, "third.mkv"}};

// Pictures whose left half's grey is 30 + 12 * (N % 16) and right half's
// 30 + 12 * (N / 16) for frame N, in the camera's chroma, with a tone.
void WriteCameraFile(const std::string& path, int chroma) {
  const std::string ffmpeg =
      "ffmpeg -nostdin -v error -y -f lavfi -i \"color=black:s=64x48:r=25:d=6,format=yuv420p,"
      "geq=lum='if(lt(X\\,32)\\,30+12*mod(N\\,16)\\,30+12*floor(N/16))':cb=" +
      std::to_string(chroma) + ":cr=128\" -f lavfi -i \"sine=f=440:r=48000:d=6\" -c:v ffv1 -c:a pcm_s16le '" + path +
      "'";
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
}

MediaFile CameraFile(const std::string& path, const Camera& camera) {
  MediaFile file;
  file.path = path;
  file.url = cli::exports::FileUrl(path);
  file.name = camera.file;
  file.has_video = true;
  file.width = 64;
  file.height = 48;
  file.frames = kFrames;
  file.fps_numerator = 25;
  file.file_frames = kFileFrames;
  file.file_fps_numerator = 25;
  file.audio_channels = 1;
  file.audio_rate = 48000;
  file.audio_samples = 6 * 48000;
  file.start = {camera.start_num, camera.start_den};
  return file;
}

class ConversationExport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = std::make_unique<MediaFolder>();
    std::vector<MediaFile> cameras;
    for (const Camera& camera : kCameras) {
      WriteCameraFile(media->Path(camera.file), camera.chroma);
      cameras.push_back(CameraFile(media->Path(camera.file), camera));
    }
    const std::vector<generated::Segment> speech = {{1.0, true}, {0.5, false}, {4.5, true}};
    testing_support::WriteSpeechWav(media->Path("host.wav"), speech, 6);
    testing_support::WriteSpeechWav(media->Path("recorder.wav"), speech, 6, 4);
    std::vector<SoundRecording> microphones = {
        cli::exports::PlacedRecording(media->Path("host.wav"), 1, 48000, 6 * 48000, {-3, 10}, {}, true),
        cli::exports::PlacedRecording(media->Path("recorder.wav"), 4, 48000, 6 * 48000, {3, 25}, {1}, true),
        cli::exports::PlacedRecording(media->Path("third.mkv"), 1, 48000, 6 * 48000, {-1, 5}, {}, true)};
    std::vector<int> sources;
    for (int camera : kCuts) sources.insert(sources.end(), 25, camera);
    project = std::make_unique<EditorProject>(
        cli::exports::ConversationProject(cameras, microphones, cli::exports::BuildReport(sources, 25, 1)));
  }
  static void TearDownTestSuite() {
    project.reset();
    media.reset();
  }
  static std::string Write(const std::string& name, const std::string& text) {
    const std::string path = media->Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::unique_ptr<MediaFolder> media;
  static std::unique_ptr<EditorProject> project;
};
std::unique_ptr<MediaFolder> ConversationExport::media;
std::unique_ptr<EditorProject> ConversationExport::project;

TEST_F(ConversationExport, TheProjectNamesEveryCameraOnceAndItsMicrophones) {
  EXPECT_EQ(project->name, "Varnello host.mkv / guest.mkv / third.mkv / wide.mkv");
  EXPECT_EQ(cli::exports::Angles(*project).size(), 4u);
  EXPECT_EQ(&cli::exports::AngleOf(*project, 4), &project->cameras[3]);
  EXPECT_THROW(cli::exports::AngleOf(*project, 5), std::invalid_argument);
  EXPECT_FALSE(cli::exports::CameraSoundInProgram(*project));
  EXPECT_EQ(cli::exports::RecordingLabel(project->recordings[1]), "recorder.wav channel 2");
  // Two angles of one name are told apart.
  EditorProject twice = *project;
  twice.cameras[2].name = "host.mkv";
  EXPECT_EQ(cli::exports::AngleNames(twice),
            (std::vector<std::string>{"host.mkv", "guest.mkv", "host.mkv (2)", "wide.mkv"}));
}

TEST_F(ConversationExport, FcpxmlIsValidWithEveryCameraAnAngleAndEveryMicrophoneUnderEachCut) {
  const std::string path = Write("cut.fcpxml", cli::exports::FormatFcpxml(*project));
  const std::string dtd = std::string(VARNELLO_FORMATS_DIR) + "/FCPXMLv1_9.dtd";
  if (!fs::exists(dtd)) GTEST_SKIP() << "no DTD at " << dtd << " to validate against";
  const CommandResult lint = testing_support::RunProgram("xmllint", {"--noout", "--dtdvalid", dtd, path});
  ASSERT_EQ(lint.exit_code, 0) << lint.err;

  XmlDocument doc = Parse(testing_support::ReadFile(path));
  ASSERT_TRUE(doc);
  // The four cameras' angles, each its file's, placed where it starts; then the three microphones'.
  const std::vector<xmlNodePtr> angles = Nodes(doc.get(), "//multicam/mc-angle");
  ASSERT_EQ(angles.size(), 7u);
  const char* offsets[] = {"0s", "2/5s", "0s", "0s"};
  const char* starts[] = {"0s", "0s", "1/5s", "0s"};
  for (size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(kCameras[n].file);
    EXPECT_EQ(Attribute(angles[n], "name"), kCameras[n].file);
    const xmlNodePtr clip = Nodes(doc.get(), "asset-clip", angles[n]).at(0);
    EXPECT_EQ(Attribute(clip, "name"), kCameras[n].file);
    EXPECT_EQ(Attribute(clip, "offset"), offsets[n]);
    EXPECT_EQ(Attribute(clip, "start"), starts[n]);
  }
  EXPECT_EQ(Attribute(angles[5], "name"), "recorder.wav channel 2");
  EXPECT_EQ(Attribute(Nodes(doc.get(), "asset-clip/audio-channel-source", angles[5]).at(0), "srcCh"), "2");
  // third.mkv's own sound is its camera's asset, its sound alone.
  const xmlNodePtr third_sound = Nodes(doc.get(), "asset-clip", angles[6]).at(0);
  EXPECT_EQ(Attribute(third_sound, "ref"), Attribute(Nodes(doc.get(), "asset-clip", angles[2]).at(0), "ref"));
  EXPECT_EQ(Attribute(third_sound, "srcEnable"), "audio");

  // Each cut: its camera's pictures over all three microphones.
  const std::vector<xmlNodePtr> cuts = Nodes(doc.get(), "//spine/mc-clip");
  ASSERT_EQ(cuts.size(), kExpectedCuts.size());
  for (size_t n = 0; n < cuts.size(); ++n) {
    SCOPED_TRACE("cut " + std::to_string(n));
    EXPECT_EQ(Attribute(cuts[n], "offset"), cli::exports::RationalSeconds(kExpectedCuts[n].at, 25, 1));
    EXPECT_EQ(Attribute(cuts[n], "duration"), cli::exports::RationalSeconds(kExpectedCuts[n].count, 25, 1));
    std::vector<std::string> sources;
    for (xmlNodePtr source : Nodes(doc.get(), "mc-source", cuts[n]))
      sources.push_back(Attribute(source, "angleID") + " " + Attribute(source, "srcEnable"));
    EXPECT_EQ(sources, (std::vector<std::string>{"camera" + std::to_string(kCuts[n]) + " video", "sound1 audio",
                                                 "sound2 audio", "sound3 audio"}));
  }
  EXPECT_EQ(Nodes(doc.get(), "//spine/mc-clip/marker").size(), 4u);
}

// "01:00:00:05" at 25 fps in frames.
int64_t FramesOfTimecode(const std::string& tc) {
  int h = 0, m = 0, s = 0, f = 0;
  EXPECT_EQ(std::sscanf(tc.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f), 4) << tc;
  return ((h * 60 + m) * 60 + s) * 25 + f;
}

TEST_F(ConversationExport, XmemlPlacesEveryCutAndEachMicrophoneChannelOnATrack) {
  XmlDocument doc = Parse(cli::exports::FormatXmeml(*project));
  ASSERT_TRUE(doc);
  std::vector<Placed> cuts;
  for (xmlNodePtr item : Nodes(doc.get(), "//media/video/track/clipitem")) cuts.push_back(XmemlPlaced(doc.get(), item));
  EXPECT_EQ(cuts, kExpectedCuts);
  // One track for each microphone's channel, in the program: no camera's own sound beside them.
  std::vector<Placed> sounds;
  for (xmlNodePtr track : Nodes(doc.get(), "//media/audio/track")) {
    const std::vector<xmlNodePtr> items = Nodes(doc.get(), "clipitem", track);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Text(doc.get(), "enabled", items[0]), "TRUE");
    Placed sound = XmemlPlaced(doc.get(), items[0]);
    const int channel = std::stoi(Text(doc.get(), "sourcetrack/trackindex", items[0]));
    if (sound.file == "recorder.wav")
      sound.channel = channel;
    else
      EXPECT_EQ(channel, 1);
    sounds.push_back(sound);
  }
  EXPECT_EQ(sounds, kExpectedMicrophones);
  // Each file described once: four cameras (third.mkv's sound its own file's) and two sound files.
  EXPECT_EQ(Nodes(doc.get(), "//file[name]").size(), 6u);
}

TEST_F(ConversationExport, OtioHasEveryCutAndEachMicrophoneOnATrackLinedUp) {
  const nlohmann::json timeline = nlohmann::json::parse(cli::exports::FormatOtio(*project));
  const nlohmann::json& tracks = timeline["tracks"]["children"];
  ASSERT_EQ(tracks.size(), 4u);  // the cuts and three microphones
  auto placed = [](const nlohmann::json& track) {
    std::vector<Placed> items;
    int64_t at = 0;
    for (const nlohmann::json& child : track["children"]) {
      const int64_t count = child["source_range"]["duration"]["value"];
      if (child["OTIO_SCHEMA"] == "Clip.2") {
        EXPECT_EQ(child["media_references"]["DEFAULT_MEDIA"]["target_url"].get<std::string>().rfind("file:///", 0), 0u);
        items.push_back({at, child["source_range"]["start_time"]["value"], count, child["name"]});
      }
      at += count;
    }
    return items;
  };
  EXPECT_EQ(tracks[0]["kind"], "Video");
  EXPECT_EQ(placed(tracks[0]), kExpectedCuts);
  const char* names[] = {"host.wav", "recorder.wav channel 2", "third.mkv"};
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(names[n]);
    const nlohmann::json& track = tracks[n + 1];
    EXPECT_EQ(track["kind"], "Audio");
    EXPECT_EQ(track["name"], names[n]);
    EXPECT_EQ(track["enabled"], true);
    Placed expected = kExpectedMicrophones[n];
    expected.channel = 0;  // named by the track
    EXPECT_EQ(placed(track), std::vector<Placed>{expected});
  }
}

TEST_F(ConversationExport, EdlHasAReelForEachCameraAndAnAudioEventForEachMicrophone) {
  std::istringstream lines(cli::exports::FormatEdl(*project));
  std::vector<Placed> cuts, sounds;
  std::vector<std::string> reels;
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
    const int64_t in = FramesOfTimecode(src_in), at = FramesOfTimecode(rec_in);
    const Placed placed{at, in, FramesOfTimecode(rec_out) - at, name.substr(18)};
    EXPECT_EQ(FramesOfTimecode(src_out) - in, placed.count) << line;
    (std::string(track) == "V" ? cuts : sounds).push_back(placed);
    reels.push_back(reel);
  }
  EXPECT_EQ(cuts, kExpectedCuts);
  std::vector<Placed> microphones = kExpectedMicrophones;
  for (Placed& p : microphones) p.channel = 0;
  EXPECT_EQ(sounds, microphones);
  EXPECT_EQ(reels, (std::vector<std::string>{"CAM1", "CAM2", "CAM4", "CAM3", "CAM1", "MIC1", "MIC2", "MIC3"}));
}

// Which camera (from 1, by its chroma) and which of its frames each frame of a render shows.
std::vector<std::pair<int, int>> ShownFrames(const std::string& path) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p -";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::pair<int, int>> shown;
  if (!pipe) return shown;
  std::vector<unsigned char> frame(64 * 48 * 3 / 2);
  while (std::fread(frame.data(), 1, frame.size(), pipe.get()) == frame.size()) {
    auto mean = [&](size_t offset, int stride, int x0, int x1, int y0, int y1) {
      double sum = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += frame[offset + static_cast<size_t>(y * stride + x)];
      return sum / ((x1 - x0) * (y1 - y0));
    };
    const double left = mean(0, 64, 4, 28, 4, 44), right = mean(0, 64, 36, 60, 4, 44);
    const double cb = mean(64 * 48, 32, 4, 28, 4, 20);
    int camera = 0;
    for (int c = 0; c < 4; ++c)
      if (std::abs(cb - kCameras[c].chroma) < 20) camera = c + 1;
    const int number =
        static_cast<int>(std::lround((right - 30) / 12)) * 16 + static_cast<int>(std::lround((left - 30) / 12));
    shown.push_back({camera, number});
  }
  return shown;
}

TEST_F(ConversationExport, ShotcutSavesEveryCameraAndMicrophoneAndMeltRendersEachCutsCamera) {
  if (!testing_support::OnPath("shotcut")) GTEST_SKIP() << "shotcut is not installed (tools/install-deps installs it)";
  const std::string folder = media->Path("shotcut");
  fs::create_directories(folder);
  const std::string path = folder + "/cut.mlt";
  std::ofstream(path, std::ios::binary) << cli::exports::FormatMlt(*project);
  ASSERT_EQ(testing_support::OpenAndSaveInShotcut(folder, path), "");

  XmlDocument doc = Parse(testing_support::ReadFile(path));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Attribute(Nodes(doc.get(), "/mlt")[0], "title").rfind("Shotcut version", 0), 0u) << "not saved by Shotcut";
  std::vector<std::string> bin;
  for (const Placed& p : EntriesOf(doc.get(), Nodes(doc.get(), "/mlt/playlist[@id='main_bin']").at(0), 25, 1))
    bin.push_back(p.file);
  EXPECT_EQ(bin,
            (std::vector<std::string>{"host.mkv", "guest.mkv", "third.mkv", "wide.mkv", "host.wav", "recorder.wav"}));
  const std::vector<xmlNodePtr> tractor = Nodes(doc.get(), "/mlt/tractor[property[@name='shotcut']='1']");
  ASSERT_EQ(tractor.size(), 1u);
  const std::vector<xmlNodePtr> tracks = Nodes(doc.get(), "track", tractor[0]);
  ASSERT_EQ(tracks.size(), 5u);  // the background, the cuts, three microphones
  auto playlist = [&](size_t n) {
    return Nodes(doc.get(), "/mlt/playlist[@id='" + Attribute(tracks[n], "producer") + "']").at(0);
  };
  EXPECT_EQ(Attribute(tracks[1], "hide"), "audio");
  EXPECT_EQ(EntriesOf(doc.get(), playlist(1), 25, 1), kExpectedCuts);
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(kExpectedMicrophones[n].file);
    EXPECT_EQ(Attribute(tracks[2 + n], "hide"), "video");  // heard
    Placed expected = kExpectedMicrophones[n];
    expected.channel = 0;
    // Shotcut counts a chain's frames from the file's start: a camera that starts before the output, earlier.
    std::vector<Placed> entries = EntriesOf(doc.get(), playlist(2 + n), 25, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at, expected.at);
    EXPECT_EQ(entries[0].count, expected.count);
    EXPECT_EQ(entries[0].file, expected.file);
  }
  // The recorder's second channel alone.
  EXPECT_EQ(Nodes(doc.get(),
                  "/mlt/chain[property[@name='mlt_service']='avformat'][filter/property[@name='mlt_service']="
                  "'audiomap']/property[@name='resource']")
                .size(),
            1u);

  const std::string melt = "melt -quiet '" + path + "' -consumer 'avformat:" + folder +
                           "/melt.mkv' vcodec=ffv1 acodec=pcm_s16le > '" + folder + "/melt.log' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(folder + "/melt.log");
  std::vector<std::pair<int, int>> expected;
  for (const Placed& cut : kExpectedCuts)
    for (int64_t f = 0; f < cut.count; ++f) {
      int camera = 0;
      for (int c = 0; c < 4; ++c)
        if (cut.file == kCameras[c].file) camera = c + 1;
      expected.push_back({camera, static_cast<int>(cut.in + f)});
    }
  EXPECT_EQ(ShownFrames(folder + "/melt.mkv"), expected);
}

TEST_F(ConversationExport, KdenliveSavesEveryCutAndEachMicrophoneOnATrackOfItsOwn) {
  const std::string project_path = Write("cut.kdenlive", cli::exports::FormatKdenlive(*project));
  const std::string saved = media->Path("saved.kdenlive"), work = media->Path("kdenlive");
  ASSERT_EQ(SaveInKdenlive(project_path, saved, work, media->Path("save.log")), "");
  for (const std::string& path : {project_path, saved}) {
    SCOPED_TRACE(path);
    XmlDocument doc = Parse(testing_support::ReadFile(path));
    ASSERT_TRUE(doc);
    // Four cameras and two sound files in the bin (third.mkv's sound is its camera's clip).
    EXPECT_EQ(Nodes(doc.get(), "/mlt/playlist[@id='main_bin']/entry").size(), 6u);
    auto track_clips = [&](const std::string& name) { return KdenliveTrackClips(doc.get(), name, 25, 1); };
    EXPECT_EQ(track_clips("cuts"), kExpectedCuts);
    const char* names[] = {"host.wav", "recorder.wav channel 2", "third.mkv"};
    for (size_t n = 0; n < 3; ++n) {
      SCOPED_TRACE(names[n]);
      Placed expected = kExpectedMicrophones[n];
      expected.channel = 0;
      EXPECT_EQ(track_clips(names[n]), std::vector<Placed>{expected});
      const std::vector<xmlNodePtr> track =
          Nodes(doc.get(), "/mlt/tractor[property[@name='kdenlive:track_name']='" + std::string(names[n]) + "']/track");
      ASSERT_FALSE(track.empty());
      EXPECT_EQ(Attribute(track[0], "hide"), "video");  // heard, not muted
    }
  }
}

}  // namespace
