// The control recording (a lavalier's WAV) in every export, and a marker at
// each switch. Two cameras and a recorder started apart: clip2 1.2 s after
// clip1, the recorder 2.3 s before it (a Broadcast Wave file stamped
// 10:00:00:00) or 0.52 s after it. Each export is read back: the recorder's
// track is there, lined up as the output places it, and is the program's
// sound where the report says the output's sound is the recorder's (the
// cameras' then left out of it), an extra one left out of it otherwise;
// each switch has one marker at its frame named by its pause.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "export/switch_markers.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

using testing_support::Attribute;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::Nodes;
using testing_support::Parse;
using testing_support::RunProgram;
using testing_support::RunVarnello;
using testing_support::Text;
using testing_support::XmlDocument;

constexpr int kFps = 25;
constexpr int64_t kTenHours = int64_t{10} * 3600 * kFps;

// Stamps a WAV as a Broadcast Wave file: a bext chunk (version 1) whose
// time reference is `samples` since midnight, before its other chunks.
void StampTimeReference(const std::string& path, uint64_t samples) {
  std::ifstream in(path, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  constexpr uint32_t kBextBytes = 602;
  std::string bext = "bext" + std::string(4 + kBextBytes, '\0');
  auto put = [](std::string& bytes, size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  };
  put(bext, 4, kBextBytes, 4);
  put(bext, 8 + 338, samples, 8);  // TimeReferenceLow and High
  put(bext, 8 + 346, 1, 2);        // Version
  wav.insert(12, bext);
  put(wav, 4, wav.size() - 8, 4);
  std::ofstream(path, std::ios::binary) << wav;
}

// (h, m, s, f) at 25 fps as frames.
int64_t FramesOfTimecode(const std::string& tc) {
  return ((std::stoll(tc.substr(0, 2)) * 60 + std::stoll(tc.substr(3, 2))) * 60 + std::stoll(tc.substr(6, 2))) * kFps +
         std::stoll(tc.substr(9, 2));
}

// "71/10s" in seconds.
double SecondsOf(const std::string& time) {
  const size_t slash = time.find('/');
  const double n = std::stod(time.substr(0, slash));
  return slash == std::string::npos ? n : n / std::stod(time.substr(slash + 1));
}

struct Marker {
  int64_t frame;
  std::string name;
  bool operator==(const Marker& o) const { return frame == o.frame && name == o.name; }
};
std::ostream& operator<<(std::ostream& os, const Marker& m) { return os << m.name << " at " << m.frame; }

// The recorder's clip as an export places it: its first frame on the output
// and how far into the recording that is, in output frames; and whether the
// program hears it and the cameras.
struct Placed {
  int count = 0;  // clips of the recorder found (one per track)
  double record = 0, in = 0;
  bool recorder_heard = false, cameras_heard = false;
};

// --- The inputs -----------------------------------------------------------------
// Pauses at 2.0-4.4 s and 6.9-9.3 s of the output for each recorder.
struct RecorderCase {
  const char* name;  // as the case is named
  const char* wav;
  double start;      // seconds on the output
  int64_t timecode;  // its source timecode's start, in frames
  int channels;
  const char* sound;  // --sound
};
const RecorderCase kCases[] = {{"early", "early.wav", -2.3, kTenHours, 2, "control"},
                               {"late", "late.wav", 0.52, 0, 1, "control"},
                               {"early_clip1_sound", "early.wav", -2.3, kTenHours, 2, "clip1"}};
void PrintTo(const RecorderCase& c, std::ostream* os) { *os << c.name; }

class ExportRecorder : public ::testing::TestWithParam<RecorderCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 12 * kFps, 64, 48);
    testing_support::WriteCamera(media->Path("cam2.mkv"), 2, 12 * kFps - 30, 64, 48);
    testing_support::WriteSpeechWav(media->Path("early.wav"),
                                    {{4.3, true}, {2.4, false}, {2.5, true}, {2.4, false}, {3.0, true}}, 14.6, 2);
    StampTimeReference(media->Path("early.wav"), uint64_t{10} * 3600 * 48000);
    testing_support::WriteSpeechWav(media->Path("late.wav"),
                                    {{1.48, true}, {2.4, false}, {2.5, true}, {2.4, false}, {3.22, true}}, 12.0);
  }
  static void TearDownTestSuite() { delete media; }

  static std::string Export(const RecorderCase& c, const std::string& format) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.2f", c.start);
    const CommandResult r =
        RunVarnello({"report", media->Path("cam1.mkv"), media->Path("cam2.mkv"), "-c", media->Path(c.wav), "--offset2",
                     "1.2", "--offset-control", offset, "--pad", "--sound", c.sound, "-q", "--format", format});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  static MediaFolder* media;
};
MediaFolder* ExportRecorder::media = nullptr;

// The report's own word: the output's sound, and a marker for each switch.
struct Expected {
  bool recorder_heard;
  int64_t frames;
  std::vector<Marker> markers;
};

Expected ExpectedOf(const std::string& json) {
  const nlohmann::json report = nlohmann::json::parse(json);
  Expected e;
  e.recorder_heard = report["sound"]["source"] == "control";
  e.frames = report["segments"].back()["last_frame"].get<int64_t>() + 1;
  for (const nlohmann::json& s : report["switches"]) {
    std::string name = "switch";
    if (!s["pause"].is_null()) {
      char text[48];
      std::snprintf(text, sizeof text, "pause %.1f s", s["pause"]["seconds"].get<double>());
      name = text;
    }
    e.markers.push_back({s["frame"].get<int64_t>(), name});
  }
  return e;
}

// --- Each format read back ------------------------------------------------------
Placed FcpxmlPlaced(xmlDocPtr doc, std::vector<Marker>* markers, int64_t* timecode) {
  Placed placed;
  const std::string recorder = Attribute(Nodes(doc,
                                               "//asset[starts-with(@name, 'early') or starts-with(@name, "
                                               "'late')]")[0],
                                         "id");
  for (xmlNodePtr clip : Nodes(doc, "//spine/mc-clip")) {
    for (xmlNodePtr source : Nodes(doc, "mc-source", clip)) {
      const std::string enable = Attribute(source, "srcEnable"), angle = Attribute(source, "angleID");
      if (enable != "audio" && enable != "all") continue;
      (angle == "control" ? placed.recorder_heard : placed.cameras_heard) = true;
    }
    for (xmlNodePtr marker : Nodes(doc, "marker", clip)) {
      EXPECT_EQ(Attribute(marker, "start"), Attribute(clip, "start"));  // at the shot the switch starts
      EXPECT_EQ(Attribute(marker, "duration"), "1/25s");
      markers->push_back({std::llround(SecondsOf(Attribute(marker, "start")) * kFps), Attribute(marker, "value")});
    }
  }
  // Heard: its angle, placed in the multicam whose time is the output's;
  // otherwise a disabled clip of it connected under the first shot.
  const std::string path =
      placed.recorder_heard ? "//mc-angle[@angleID='control']/asset-clip" : "//spine/mc-clip[1]/asset-clip[@lane='-1']";
  // The asset starts at the recording's time of day, from its time reference.
  const double asset_start = SecondsOf(Attribute(Nodes(doc, "//asset[@id='" + recorder + "']")[0], "start"));
  for (xmlNodePtr clip : Nodes(doc, path)) {
    EXPECT_EQ(Attribute(clip, "ref"), recorder);
    if (!placed.recorder_heard) {
      EXPECT_EQ(Attribute(clip, "enabled"), "0");
    }
    ++placed.count;
    placed.record = SecondsOf(Attribute(clip, "offset")) * kFps;
    placed.in = (SecondsOf(Attribute(clip, "start")) - asset_start) * kFps;
  }
  *timecode = std::llround(asset_start * kFps);
  return placed;
}

Placed XmemlPlaced(xmlDocPtr doc, std::vector<Marker>* markers, int64_t* timecode) {
  Placed placed;
  for (xmlNodePtr item : Nodes(doc, "/xmeml/sequence/media/audio/track/clipitem")) {
    const std::string name = Text(doc, "name", item);
    const bool recorder = name != "cam1.mkv";
    const bool enabled = Text(doc, "enabled", item) == "TRUE";
    (recorder ? placed.recorder_heard : placed.cameras_heard) |= enabled;
    if (!recorder) continue;
    ++placed.count;
    placed.record = std::stod(Text(doc, "start", item));
    placed.in = std::stod(Text(doc, "in", item));
    EXPECT_EQ(std::stoll(Text(doc, "end", item)) - std::stoll(Text(doc, "start", item)),
              std::stoll(Text(doc, "out", item)) - std::stoll(Text(doc, "in", item)));
  }
  const std::string tc = Text(doc, "//file[name!='cam1.mkv' and name!='cam2.mkv']/timecode/string");
  *timecode = tc.empty() ? 0 : FramesOfTimecode(tc);
  for (xmlNodePtr marker : Nodes(doc, "/xmeml/sequence/marker")) {
    EXPECT_EQ(Text(doc, "out", marker), "-1");
    markers->push_back({std::stoll(Text(doc, "in", marker)), Text(doc, "name", marker)});
  }
  return placed;
}

Placed OtioPlaced(const nlohmann::json& timeline, std::vector<Marker>* markers, int64_t* timecode) {
  Placed placed;
  for (const nlohmann::json& track : timeline["tracks"]["children"]) {
    const std::string name = track["name"];
    if (track["kind"] != "Audio") continue;
    const bool recorder = name.rfind("control ", 0) == 0;
    (recorder ? placed.recorder_heard : placed.cameras_heard) |= track["enabled"].get<bool>();
    if (!recorder) continue;
    double record = 0;
    for (const nlohmann::json& item : track["children"]) {
      if (item["OTIO_SCHEMA"] == "Gap.1") {
        record += item["source_range"]["duration"]["value"].get<double>();
        continue;
      }
      const nlohmann::json& available = item["media_references"]["DEFAULT_MEDIA"]["available_range"];
      *timecode = std::llround(available["start_time"]["value"].get<double>());
      ++placed.count;
      placed.record = record;
      placed.in = item["source_range"]["start_time"]["value"].get<double>() - *timecode;
    }
  }
  for (const nlohmann::json& marker : timeline["tracks"]["markers"]) {
    EXPECT_EQ(marker["OTIO_SCHEMA"], "Marker.2");
    EXPECT_EQ(marker["marked_range"]["duration"]["value"], 1);
    markers->push_back({std::llround(marker["marked_range"]["start_time"]["value"].get<double>()), marker["name"]});
  }
  return placed;
}

// The recorder's event (source times less `timecode`), its channel field in
// `channels`; the locators; whether a comment names the recorder instead.
Placed EdlPlaced(const std::string& text, std::vector<Marker>* markers, int64_t timecode, std::string* channels,
                 bool* named_in_comment) {
  Placed placed;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("* LOC: ", 0) == 0) {
      EXPECT_EQ(line.substr(18, 9), " GREEN   ") << line;
      markers->push_back({FramesOfTimecode(line.substr(7, 11)), line.substr(27)});
      continue;
    }
    if (line.rfind("* SOUND NOT IN THE PROGRAM: REEL CONTROL ", 0) == 0) *named_in_comment = true;
    if (line.rfind("*", 0) == 0) continue;
    std::istringstream fields(line);
    std::string event, reel, kind, transition, source_in, source_out, record_in, record_out;
    if (!(fields >> event >> reel >> kind >> transition >> source_in >> source_out >> record_in >> record_out))
      continue;
    if (reel != "CONTROL") {
      EXPECT_EQ(kind, "V") << line;  // the cameras' pictures alone
      continue;
    }
    placed.recorder_heard = true;
    ++placed.count;
    *channels = kind;
    placed.record = static_cast<double>(FramesOfTimecode(record_in));
    placed.in = static_cast<double>(FramesOfTimecode(source_in) - timecode);
    EXPECT_EQ(FramesOfTimecode(source_out) - FramesOfTimecode(source_in),
              FramesOfTimecode(record_out) - FramesOfTimecode(record_in));
  }
  return placed;
}

// Lined up: the recording's first sample falls at c.start on the output, to
// the half frame (the frame formats) or exactly; entered where it starts before.
void ExpectLinedUp(const Placed& placed, const RecorderCase& c, double within, int clips = 1) {
  EXPECT_EQ(placed.count, clips);
  EXPECT_NEAR(placed.record - placed.in, c.start * kFps, within + 1e-9);
  EXPECT_EQ(placed.record, c.start < 0 ? 0 : placed.record);
  EXPECT_GE(placed.in, 0);
}

TEST_P(ExportRecorder, EveryExportCarriesTheRecorderLinedUpAndAMarkerAtEachSwitch) {
  const RecorderCase& c = GetParam();
  const Expected expected = ExpectedOf(Export(c, "json"));
  ASSERT_EQ(expected.markers.size(), 2u);
  EXPECT_EQ(expected.recorder_heard, std::string(c.sound) == "control");
  for (const Marker& m : expected.markers) EXPECT_EQ(m.name.rfind("pause 2.", 0), 0u) << m;

  {
    SCOPED_TRACE("fcpxml");
    XmlDocument doc = Parse(Export(c, "fcpxml"));
    ASSERT_TRUE(doc);
    std::vector<Marker> markers;
    int64_t timecode = -1;
    const Placed placed = FcpxmlPlaced(doc.get(), &markers, &timecode);
    ExpectLinedUp(placed, c, 1e-9);
    EXPECT_EQ(timecode, c.timecode);
    EXPECT_EQ(Nodes(doc.get(), "//asset[@name='" + std::string(c.wav) + "' and @audioChannels='" +
                                   std::to_string(c.channels) + "']")
                  .size(),
              1u);
    EXPECT_EQ(placed.recorder_heard, expected.recorder_heard);
    EXPECT_EQ(placed.cameras_heard, !expected.recorder_heard);
    EXPECT_EQ(markers, expected.markers);
  }
  {
    SCOPED_TRACE("xmeml");
    XmlDocument doc = Parse(Export(c, "xmeml"));
    ASSERT_TRUE(doc);
    std::vector<Marker> markers;
    int64_t timecode = -1;
    const Placed placed = XmemlPlaced(doc.get(), &markers, &timecode);
    ExpectLinedUp(placed, c, 0.5, c.channels);  // a track for each of its channels
    const std::string file = "//file[pathurl and name='" + std::string(c.wav) + "']";
    EXPECT_EQ(Text(doc.get(), file + "/media/audio/channelcount"), std::to_string(c.channels));
    EXPECT_TRUE(Nodes(doc.get(), file + "/media/video").empty());  // sound alone
    EXPECT_EQ(timecode, c.timecode);
    EXPECT_EQ(placed.recorder_heard, expected.recorder_heard);
    EXPECT_EQ(placed.cameras_heard, !expected.recorder_heard);
    EXPECT_EQ(markers, expected.markers);
  }
  {
    SCOPED_TRACE("otio");
    std::vector<Marker> markers;
    int64_t timecode = -1;
    const Placed placed = OtioPlaced(nlohmann::json::parse(Export(c, "otio")), &markers, &timecode);
    ExpectLinedUp(placed, c, 0.5);
    EXPECT_EQ(timecode, c.timecode);
    EXPECT_EQ(placed.recorder_heard, expected.recorder_heard);
    EXPECT_EQ(placed.cameras_heard, !expected.recorder_heard);
    EXPECT_EQ(markers, expected.markers);
  }
  {
    SCOPED_TRACE("edl");
    std::vector<Marker> markers;
    std::string channels;
    bool named_in_comment = false;
    const Placed placed = EdlPlaced(Export(c, "edl"), &markers, c.timecode, &channels, &named_in_comment);
    if (expected.recorder_heard) {
      ExpectLinedUp(placed, c, 0.5);
      EXPECT_EQ(channels, c.channels == 1 ? "A" : "AA");
    } else {
      EXPECT_EQ(placed.count, 0);  // an edit list has no muted event
      EXPECT_TRUE(named_in_comment);
    }
    EXPECT_EQ(markers, expected.markers);
  }
}

INSTANTIATE_TEST_SUITE_P(Recorders, ExportRecorder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchMarkers, EachIsNamedByItsPauseOrSwitchWhereNoneIsKnown) {
  // Switches at 3, 6 and 8; pauses behind the first and the last only.
  cli::exports::SwitchReport report = cli::exports::BuildReport({1, 1, 1, 2, 2, 2, 1, 1, 2, 2}, 25, 1);
  cli::analysis::QuietStretch pause;
  pause.switch_frame = 3;
  pause.end_seconds = 2.36;
  report.quiet.pauses.push_back(pause);
  pause.switch_frame = 8;
  pause.start_seconds = 10;
  pause.end_seconds = 13.04;
  report.quiet.pauses.push_back(pause);
  std::vector<Marker> markers;
  for (const cli::exports::SwitchMarker& m : cli::exports::SwitchMarkers(report)) markers.push_back({m.frame, m.name});
  EXPECT_EQ(markers, (std::vector<Marker>{{3, "pause 2.4 s"}, {6, "switch"}, {8, "pause 3.0 s"}}));
}

TEST_F(ExportRecorder, TheFcpxmlWithTheRecorderAndMarkersIsValidByItsDtd) {
  const std::string dtd = std::string(VARNELLO_FORMATS_DIR) + "/FCPXMLv1_9.dtd";
  if (!std::filesystem::exists(dtd)) GTEST_SKIP() << "no DTD at " << dtd << " to validate against";
  for (const RecorderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = media->Path("cut.fcpxml");
    std::ofstream(path) << Export(c, "fcpxml");
    const CommandResult lint = RunProgram("xmllint", {"--noout", "--dtdvalid", dtd, path});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
  }
}

}  // namespace
