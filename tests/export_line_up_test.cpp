// Exports of lined-up inputs: a camera 7.1 s late and a microphone (a WAV
// control) 5.3 s early, padded or trimmed. Each export is parsed back and
// every cut must open its file at the moment the output shows: the picture
// on screen then. Also: timecodes from a MOV's timecode track, each FCPXML
// asset in its own format, the WAV counted by --trim, the MLT profile's
// field order, and melt picking the same frames as the command at 23.976
// and 25 fps.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "probe/file_timecode.h"
#include "tests/support/encoded_media.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

using testing_support::Attribute;
using testing_support::Nodes;
using testing_support::Parse;
using testing_support::Text;
using testing_support::XmlDocument;

// "71/10s" as seconds, exactly enough for these tests.
long double SecondsOf(const std::string& time) {
  // stoll stops at the first character that is not a digit, so the unit needn't be cut off:
  // "36000s" gives 36000 and "71/10s" gives 71 / 10 = 7.1. The expectation on the unit catches a
  // time written in anything but seconds.
  EXPECT_EQ(time.back(), 's') << time;
  const size_t slash = time.find('/');
  const long double n = std::stoll(time.substr(0, slash));
  // n is already a long double, so the division keeps its fraction.
  return slash == std::string::npos ? n : n / std::stoll(time.substr(slash + 1));
}

// --- The cut as the report has it ------------------------------------------
struct Segment {
  // Both ends are inclusive output frames, so a segment holds last - first + 1 of them; camera is
  // 1 or 2.
  int first, last, camera;
};

// The JSON report is the reference that the openings read back from the other formats are held
// against, cut by cut and in order. A source other than "clip2" counts as camera 1.
std::vector<Segment> SegmentsOf(const std::string& json) {
  std::vector<Segment> segments;
  const nlohmann::json report = nlohmann::json::parse(json);
  for (const nlohmann::json& s : report["segments"])
    segments.push_back({s["first_frame"], s["last_frame"], s["source"] == "clip2" ? 2 : 1});
  return segments;
}

// Where an export opens a file: at output frame `record`, the file's time
// as frames at the output's rate (frame formats) or in seconds.
struct Opening {
  int64_t record;
  int camera;
  long double at;
};

// The rate at which the lined-up pair is counted, and the one timecodes are turned into frames at
// below.
constexpr int kFps = 25;

// --- Each format's openings, read back --------------------------------------
int64_t TimecodeFrames(const std::string& tc) {
  // Reads fixed columns, HH:MM:SS:FF with two digits a field, and skips the separators unread, so
  // it counts non-drop: "10:00:00:00" is 36000 s × 25 = 900000 frames.
  return ((std::stoll(tc.substr(0, 2)) * 60 + std::stoll(tc.substr(3, 2))) * 60 + std::stoll(tc.substr(6, 2))) * kFps +
         std::stoll(tc.substr(9, 2));
}

// Source timecodes less each camera's own timecode start.
std::vector<Opening> EdlOpenings(const std::string& text, const int64_t (&timecode_start)[2]) {
  std::vector<Opening> openings;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string event, reel, kind, transition, source_in, source_out, record_in, record_out;
    // Titles, mode lines and short comments have fewer than eight words and are passed over here;
    // a longer comment line falls to the reel check that follows.
    if (!(fields >> event >> reel >> kind >> transition >> source_in >> source_out >> record_in >> record_out)) continue;
    if (reel != "CLIP1" && reel != "CLIP2") continue;
    const int camera = reel == "CLIP2" ? 2 : 1;
    // No cut changes speed, so as many frames must be taken from the source as are laid on the
    // record side.
    EXPECT_EQ(TimecodeFrames(source_out) - TimecodeFrames(source_in),
              TimecodeFrames(record_out) - TimecodeFrames(record_in))
        << line;
    // Taking off the camera's start leaves frames from the file's first picture: 10:00:02:00 in
    // clip2 is 900050 - 900000 = 50.
    openings.push_back({TimecodeFrames(record_in), camera,
                        static_cast<long double>(TimecodeFrames(source_in) - timecode_start[camera - 1])});
  }
  return openings;
}

// Frames into each file (from its first picture), whole frames of the
// sequence: the mc-clip's multicam time, less the angle's offset, plus where
// the angle enters its asset, less where the asset's timecode starts.
std::vector<Opening> FcpxmlOpenings(const std::string& text) {
  XmlDocument doc = Parse(text);
  // A document that does not parse gives no openings, which the caller's comparison with the
  // number of segments then reports.
  if (!doc) return {};
  std::map<std::string, long double> entered;  // angleID -> file seconds at multicam time 0
  std::map<std::string, int> camera_of = {{"clip1", 1}, {"clip2", 2}};
  for (xmlNodePtr clip : Nodes(doc.get(), "//multicam/mc-angle/asset-clip")) {
    const std::vector<xmlNodePtr> asset = Nodes(doc.get(), "//asset[@id='" + Attribute(clip, "ref") + "']");
    EXPECT_EQ(asset.size(), 1u);
    if (asset.empty()) continue;
    // Kept as one sum per angle, so that multicam time t is t + entered seconds into the file. An
    // angle placed at 8 s that enters its asset right at the asset's start gives -8, and multicam
    // time 10 s is then 2 s into the file.
    entered[Attribute(clip->parent, "angleID")] =
        SecondsOf(Attribute(clip, "start")) - SecondsOf(Attribute(asset[0], "start")) - SecondsOf(Attribute(clip, "offset"));
  }
  std::vector<Opening> openings;
  for (xmlNodePtr clip : Nodes(doc.get(), "//spine/mc-clip")) {
    const long double start = SecondsOf(Attribute(clip, "start"));
    for (xmlNodePtr source : Nodes(doc.get(), "mc-source", clip)) {
      const std::string enable = Attribute(source, "srcEnable"), angle = Attribute(source, "angleID");
      // A multicam clip may take picture and sound from different angles; sources that carry no
      // picture are left out, as the openings are compared with the picture cuts.
      if (enable != "video" && enable != "all") continue;
      const long double frames = (start + entered[angle]) * kFps;
      // Checked before the rounding below, which would otherwise hide a cut that falls inside a
      // frame. An angleID other than clip1 and clip2 gets camera 0 from the map lookup, which
      // matches no segment.
      EXPECT_NEAR(static_cast<double>(frames), std::round(static_cast<double>(frames)), 1e-6) << angle;
      openings.push_back({std::llround(SecondsOf(Attribute(clip, "offset")) * kFps), camera_of[angle],
                          static_cast<long double>(std::llround(static_cast<double>(frames)))});
    }
  }
  return openings;
}

// The file's time at a chain's frame, from its time remap's keyframes.
long double RemappedSeconds(const std::string& map, int64_t frame) {
  // The map is a list of "frame=seconds" items split at semicolons; the search below relies on
  // their frames rising.
  std::vector<std::pair<int64_t, long double>> keys;
  std::istringstream items(map);
  std::string item;
  while (std::getline(items, item, ';')) {
    const size_t equals = item.find('=');
    keys.push_back({std::stoll(item.substr(0, equals)), std::stold(item.substr(equals + 1))});
  }
  // Takes the first key at or past the frame and interpolates in a straight line from the key
  // before it. With keys 0=0 and 250=10, frame 50 is 0 + 10 × 50 / 250 = 2 s.
  for (size_t i = 1; i < keys.size(); ++i)
    if (frame <= keys[i].first) {
      const auto [f0, t0] = keys[i - 1];
      const auto [f1, t1] = keys[i];
      return t0 + (t1 - t0) * (frame - f0) / (f1 - f0);
    }
  // Records the failure without stopping the test, so a value still has to be returned.
  ADD_FAILURE() << "frame " << frame << " past the map " << map;
  return 0;
}

// Goes from a playlist entry to the chain it names, and through that chain's time remap to a time
// in the file. The result is in seconds, unlike the other formats' frames, because the map itself
// holds seconds.
std::vector<Opening> MltOpenings(const std::string& text) {
  XmlDocument doc = Parse(text);
  if (!doc) return {};
  std::vector<Opening> openings;
  int64_t record = 0;  // each entry follows the one before on the track
  for (xmlNodePtr entry : Nodes(doc.get(), "//playlist[@id='cuts']/entry")) {
    const std::string chain = "//chain[@id='" + Attribute(entry, "producer") + "']";
    // The map read below is a property of the link, so the link has to be the time remap for it to
    // mean anything.
    EXPECT_EQ(Text(doc.get(), chain + "/link/property[@name='mlt_service']"), "timeremap");
    const int64_t in = std::stoll(Attribute(entry, "in"));
    openings.push_back({record, Attribute(entry, "producer") == "clip2" ? 2 : 1,
                        RemappedSeconds(Text(doc.get(), chain + "/link/property[@name='map']"), in)});
    // An entry's out is inclusive, hence the 1: in 25 and out 74 play 50 frames.
    record += std::stoll(Attribute(entry, "out")) - in + 1;
  }
  return openings;
}

// The first track is read as the picture and returned, the second as sound and appended to *sound,
// which must not be null. Positions are summed from the durations, so they hold as long as the
// clips follow one another without a gap.
std::vector<Opening> OtioOpenings(const std::string& text, std::vector<Opening>* sound) {
  const nlohmann::json timeline = nlohmann::json::parse(text);
  const nlohmann::json& tracks = timeline["tracks"]["children"];
  std::vector<Opening> openings;
  for (int track = 0; track < 2; ++track) {
    int64_t record = 0;
    for (const nlohmann::json& clip : tracks[track]["children"]) {
      const double start = clip["source_range"]["start_time"]["value"];
      // The start is given on the media's own clock, which may begin at a timecode; the difference
      // counts from the file's beginning.
      const double media_start = clip["media_references"]["DEFAULT_MEDIA"]["available_range"]["start_time"]["value"];
      const std::string name = clip["name"];
      (track == 0 ? openings : *sound)
          .push_back({record, name.rfind("cam2", 0) == 0 ? 2 : 1, static_cast<long double>(start - media_start)});
      // Durations are JSON numbers that may be written with a decimal point, so they are read as
      // double and then made whole frames.
      record += static_cast<int64_t>(clip["source_range"]["duration"]["value"].get<double>());
    }
  }
  return openings;
}

// Returns the picture's clip items and appends those of the sound to *sound, which must not be
// null. Here "in" already counts from the file's first frame, so no timecode start is taken off.
std::vector<Opening> XmemlOpenings(const std::string& text, std::vector<Opening>* sound) {
  XmlDocument doc = Parse(text);
  if (!doc) return {};
  std::map<std::string, int> camera_of;
  // A file is described in full at one place and may be referred to by its id elsewhere, so the
  // names are gathered first, from the elements that have a path, and the clip items are matched
  // to them by id.
  for (xmlNodePtr file : Nodes(doc.get(), "//file[pathurl]"))
    camera_of[Attribute(file, "id")] = Text(doc.get(), "name", file).rfind("cam2", 0) == 0 ? 2 : 1;
  std::vector<Opening> openings;
  for (const char* kind : {"video", "audio"})
    for (xmlNodePtr item : Nodes(doc.get(), std::string("/xmeml/sequence/media/") + kind + "/track/clipitem")) {
      if (Text(doc.get(), "name", item).rfind("mic", 0) == 0) continue;  // the microphone's own tracks
      const int64_t start = std::stoll(Text(doc.get(), "start", item)), end = std::stoll(Text(doc.get(), "end", item));
      const int64_t in = std::stoll(Text(doc.get(), "in", item)), out = std::stoll(Text(doc.get(), "out", item));
      // As in the edit list, frames taken from the file must equal frames filled on the timeline.
      EXPECT_EQ(out - in, end - start);
      (std::string(kind) == "video" ? openings : *sound)
          .push_back({start, camera_of[Attribute(Nodes(doc.get(), "file", item)[0], "id")], static_cast<long double>(in)});
    }
  return openings;
}

// --- The pair -----------------------------------------------------------------
// clip1 14 s; clip2 9 s from 7.1 s on (a MOV with timecode 10:00:00:00);
// the microphone from 5.3 s before clip1 to its end, a pause 8.1 to 10.5 s
// of clip1's time. A second microphone stops 0.3 s before clip1.
constexpr double kClip2Late = 7.1, kMicEarly = 5.3;
// In the microphone's own time the pause runs from 13.4 to 15.8 s; less the 5.3 s head start that
// is 8.1 to 10.5 s of clip1. The lengths add up to 19.3 s, which is 14 + 5.3.
const std::vector<generated::Segment> kMicSpeech = {{13.4, true}, {2.4, false}, {3.5, true}};

// The inputs are encoded once and shared by the tests of the suite, which read them and take the
// exports from the command's output, so their order does not matter. Args needs the folder to
// exist and may be called from a running test but not from a static initialiser.
class ExportLineUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteCamera(media->Path("cam1.mkv"), 1, 14 * kFps, 64, 48);
    testing_support::EncodedCamera cam2 = testing_support::ConstantRate(9 * kFps, kFps, 1);
    cam2.camera = 2;
    cam2.width = 64;
    cam2.height = 48;
    cam2.audio_codec = "";
    // A start of 900000 frames makes an export that leaves the timecode out, or counts it twice,
    // miss by hours instead of by a frame or two.
    cam2.timecode = "10:00:00:00";
    testing_support::WriteEncodedCamera(media->Path("cam2.mov"), cam2);
    testing_support::WriteSpeechWav(media->Path("mic.wav"), kMicSpeech, 14 + kMicEarly);
    testing_support::WriteSpeechWav(media->Path("mic-short.wav"), kMicSpeech, 13.7 + kMicEarly);
  }
  static void TearDownTestSuite() { delete media; }

  // The offsets are spelled out as text and must be changed together with kClip2Late and
  // kMicEarly, from which the expected values are worked out.
  static std::vector<std::string> Args(const std::string& coverage, const std::string& wav = "mic.wav") {
    return {"report", media->Path("cam1.mkv"), media->Path("cam2.mov"), "-c", media->Path(wav), "--offset2", "7.1",
            "--offset-control", "-5.3", coverage, "-q"};
  }
  // The arguments are taken by value because the format is appended to this copy; a caller's list
  // stays as it was.
  static std::string Export(std::vector<std::string> args, const std::string& format) {
    args.insert(args.end(), {"--format", format});
    const CommandResult r = RunVarnello(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  static MediaFolder* media;
};
MediaFolder* ExportLineUp::media = nullptr;

struct CoverageCase {
  const char* coverage;
  // Padded, the output begins with clip1 and clip2 comes in at 7.1 s. Trimmed, it begins where
  // clip2 does, when clip1 has already run for 7.1 s, hence the negative start. The microphone's
  // earlier start moves neither.
  double starts[2];  // where clip1 and clip2 start on the output, in seconds
};
const CoverageCase kCoverages[] = {{"--pad", {0, kClip2Late}}, {"--trim", {-kClip2Late, 0}}};

// The file's time at output frame `record`, as frames at the output's rate:
// the picture then on screen (the first, before the file starts).
int64_t FrameOnScreen(const CoverageCase& c, int camera, int64_t record) {
  // Padded, output frame 200 is 8 s, so clip2 is 0.9 s or 22.5 frames in and picture 22 is on
  // screen, where rounding to the nearest would say 23. At frame 100 clip2 is at -77.5 and the
  // first picture, 0, stands in. The 1e-6 keeps a product that lands a hair under a whole number
  // from losing a frame.
  const double frames = (static_cast<double>(record) / kFps - c.starts[camera - 1]) * kFps;
  return std::max<int64_t>(static_cast<int64_t>(std::floor(frames + 1e-6)), 0);
}

TEST_F(ExportLineUp, EveryCutOpensItsFileAtTheMomentTheOutputShows) {
  // clip1 has no timecode and counts from 0; clip2 starts at 10 × 3600 × 25 = 900000 frames.
  const int64_t timecode_start[2] = {0, 10 * 3600 * kFps};
  for (const CoverageCase& c : kCoverages) {
    SCOPED_TRACE(c.coverage);
    const std::string report = Export(Args(c.coverage), "json");
    const std::vector<Segment> segments = SegmentsOf(report);
    // With a single segment there would be no cut to compare.
    ASSERT_GE(segments.size(), 2u) << report;
    // Filled as a side effect while the array below is built, so they may be looked at after it
    // and not before.
    std::vector<Opening> otio_sound, xmeml_sound;
    const struct {
      const char* name;
      std::vector<Opening> openings;
      bool in_seconds;
    } formats[] = {
        {"edl", EdlOpenings(Export(Args(c.coverage), "edl"), timecode_start), false},
        {"fcpxml", FcpxmlOpenings(Export(Args(c.coverage), "fcpxml")), false},
        {"mlt", MltOpenings(Export(Args(c.coverage), "mlt")), true},
        {"otio", OtioOpenings(Export(Args(c.coverage), "otio"), &otio_sound), false},
        {"xmeml", XmemlOpenings(Export(Args(c.coverage), "xmeml"), &xmeml_sound), false},
    };
    for (const auto& format : formats) {
      SCOPED_TRACE(format.name);
      // Stops here when the numbers differ, since the loop below indexes both lists together.
      ASSERT_EQ(format.openings.size(), segments.size());
      for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const Opening& o = format.openings[i];
        SCOPED_TRACE("cut at frame " + std::to_string(s.first));
        EXPECT_EQ(o.record, s.first);
        EXPECT_EQ(o.camera, s.camera);
        // Negative while the camera has yet to start. The MLT comparison is left out then, as
        // there is no exact moment in the file to expect.
        const double exact = static_cast<double>(s.first) / kFps - c.starts[s.camera - 1];
        if (!format.in_seconds) {
          // Both sides are whole frames, so they can be compared exactly.
          EXPECT_EQ(o.at, FrameOnScreen(c, s.camera, s.first));
        } else if (exact >= 0) {
          // A millisecond is far less than the 40 ms of a frame, so the half frame in clip2's
          // 177.5 frame offset would show if it were rounded away.
          EXPECT_NEAR(static_cast<double>(o.at), exact, 0.001);  // MLT's: less the rounding of the file's times
        }
      }
    }
    // clip1's sound under the whole output, from the output's first frame.
    for (const std::vector<Opening>* sound : {&otio_sound, &xmeml_sound}) {
      // One opening means the sound runs on uncut while the picture switches.
      ASSERT_EQ(sound->size(), 1u);
      EXPECT_EQ((*sound)[0].camera, 1);
      // Frame 0 of clip1 when padded; when trimmed, 7.1 × 25 = 177.5, so frame 177.
      EXPECT_EQ((*sound)[0].at, FrameOnScreen(c, 1, 0));
    }
  }
}

TEST_F(ExportLineUp, TimecodesComeFromTheFilesTimecodeTrack) {
  for (const CoverageCase& c : kCoverages) {
    SCOPED_TRACE(c.coverage);
    const std::string edl = Export(Args(c.coverage), "edl");
    // clip2's source times count from 10:00:00:00, clip1's (no timecode) from 00:00:00:00.
    std::istringstream lines(edl);
    std::string line;
    int events = 0;
    while (std::getline(lines, line)) {
      // Comment lines may name a clip file too, but begin with an asterisk.
      if (line.find("CLIP") == std::string::npos || line[0] == '*') continue;
      ++events;
      // Column 29 is where the source-in timecode starts, so these are its hours. Both clips last
      // only seconds, which keeps the hour constant over the cuts.
      EXPECT_EQ(line.substr(29, 2), line.find("CLIP2") != std::string::npos ? "10" : "00") << line;
    }
    EXPECT_GE(events, 2);
    XmlDocument doc = Parse(Export(Args(c.coverage), "fcpxml"));
    ASSERT_TRUE(doc);
    // Ten hours in seconds: 10 × 3600.
    EXPECT_EQ(Attribute(Nodes(doc.get(), "//asset[@name='cam2.mov']")[0], "start"), "36000s");
    EXPECT_EQ(Attribute(Nodes(doc.get(), "//asset[@name='cam1.mkv']")[0], "start"), "0s");
    XmlDocument xmeml = Parse(Export(Args(c.coverage), "xmeml"));
    EXPECT_EQ(Text(xmeml.get(), "//file[pathurl and name='cam2.mov']/timecode/string"), "10:00:00:00");
  }
}

TEST(FileTimecode, ParsesAndCountsNonDropAndDropFrame) {
  // Drop-frame at 30 leaves out two numbers in each minute but the tenths: an hour is 108000 - 2 ×
  // 54 = 107892, ten minutes are 18000 - 2 × 9 = 17982, and 00:01:00;02 is 1802 - 2 = 1800, the
  // frame right after 00:00:59;29. The refused texts have a field too few, letters, and a minute
  // above 59.
  const struct {
    const char* text;
    int timebase;
    int64_t frames;  // -1: not a timecode
  } cases[] = {
      {"10:00:00:00", 25, 900000},  {"00:00:01:05", 25, 30},     {"01:00:00;00", 30, 107892},
      {"00:01:00;02", 30, 1800},    {"00:10:00;00", 30, 17982},  {"00:00:00:00", 24, 0},
      {"10:00:00", 25, -1},         {"ab:00:00:00", 25, -1},     {"00:61:00:00", 25, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<cli::probe::FileTimecode> tc = cli::probe::ParseTimecode(c.text);
    // A refused text must give no value at all, and a good one must give one before it is counted.
    ASSERT_EQ(tc.has_value(), c.frames >= 0);
    if (tc) {
      EXPECT_EQ(tc->FrameCount(c.timebase), c.frames);
    }
  }
}

TEST_F(ExportLineUp, TrimCountsASoundOnlyControl) {
  // The shared time: 7.1 s (clip2's start) to the microphone's end.
  const struct {
    const char* wav;
    // The short microphone leaves 6.6 s, or 165 frames; the long one ends with clip1 and leaves
    // 6.9 s, or 172.5 frames.
    int frames;
  } cases[] = {{"mic-short.wav", static_cast<int>(std::lround((13.7 - kClip2Late) * kFps))},
               {"mic.wav", static_cast<int>(std::lround((14 - kClip2Late) * kFps))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wav);
    const std::vector<Segment> segments = SegmentsOf(Export(Args("--trim", c.wav), "json"));
    ASSERT_FALSE(segments.empty());
    // The tolerance of one frame allows either rounding of the half frame.
    EXPECT_NEAR(segments.back().last + 1, c.frames, 1);
  }
  const std::vector<Segment> shorter = SegmentsOf(Export(Args("--trim", "mic-short.wav"), "json"));
  const std::vector<Segment> longer = SegmentsOf(Export(Args("--trim", "mic.wav"), "json"));
  // The microphones differ by 0.3 s, 7.5 frames, so a gap of more than five shows that the
  // control's end sets the output's, whichever way the ends round.
  EXPECT_LT(shorter.back().last, longer.back().last - 5);
}

TEST(ExportFormats, EachFcpxmlAssetHasItsOwnFormatAndLength) {
  MediaFolder media;
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 100, 64, 48);
  testing_support::EncodedCamera cam2 = testing_support::ConstantRate(240, 60000, 1001);
  cam2.camera = 2;
  cam2.width = 80;
  cam2.height = 60;
  cam2.audio_codec = "";
  testing_support::WriteEncodedCamera(media.Path("cam2.mov"), cam2);
  testing_support::WriteSpeechWav(media.Path("mic.wav"), testing_support::kTwoPauseSpeech, 4.5);
  const CommandResult r = RunVarnello({"report", media.Path("cam1.mkv"), media.Path("cam2.mov"), "-c",
                                       media.Path("mic.wav"), "--trim", "--scale", "-q", "--format", "fcpxml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  XmlDocument doc = Parse(r.out);
  ASSERT_TRUE(doc) << r.out;
  // Follows the asset's format id to the one format element that has it, and joins frame duration
  // and size into a text that is easy to compare. With no such element it returns an empty text,
  // so the comparison fails without reading past the list.
  auto format_of = [&](const std::string& asset) {
    const std::string id = Attribute(Nodes(doc.get(), "//asset[@name='" + asset + "']")[0], "format");
    const std::vector<xmlNodePtr> format = Nodes(doc.get(), "//format[@id='" + id + "']");
    EXPECT_EQ(format.size(), 1u) << asset;
    return format.empty() ? std::string()
                          : Attribute(format[0], "frameDuration") + " " + Attribute(format[0], "width") + "x" +
                                Attribute(format[0], "height");
  };
  EXPECT_EQ(format_of("cam1.mkv"), "1/25s 64x48");
  EXPECT_EQ(format_of("cam2.mov"), "1001/60000s 80x60");
  EXPECT_EQ(Nodes(doc.get(), "//resources/format").size(), 2u);  // the sequence shares clip1's
  // 100 frames at 25 are 4 s; 240 frames of 1001/60000 s are 240240/60000 = 1001/250 s; the sound
  // keeps its exact 4.5 s. On the sequence that sound is 112.5 frames, of which the angle's clip
  // takes 112.
  const struct {
    const char* asset;
    const char* duration;
  } lengths[] = {{"cam1.mkv", "4s"}, {"cam2.mov", "1001/250s"}, {"mic.wav", "9/2s"}};
  for (const auto& l : lengths) {
    SCOPED_TRACE(l.asset);
    const std::vector<xmlNodePtr> asset = Nodes(doc.get(), "//asset[@name='" + std::string(l.asset) + "']");
    ASSERT_EQ(asset.size(), 1u);
    EXPECT_EQ(Attribute(asset[0], "duration"), l.duration);
  }
  // The microphone's 4.5 s as whole frames of the sequence.
  EXPECT_EQ(Attribute(Nodes(doc.get(), "//mc-angle[@angleID='control']/asset-clip")[0], "duration"), "112/25s");
}

TEST(ExportFormats, TheMltProfileKeepsClip1sFieldOrder) {
  MediaFolder media;
  const struct {
    int field_order;
    // The two attributes joined by a space. For progressive pictures the second is expected to be
    // empty, hence the trailing space.
    const char* fields;  // the profile's progressive and top_field_first
  } cases[] = {{0, "1 "}, {2, "0 1"}, {3, "0 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field_order);
    testing_support::EncodedCamera cam1 = testing_support::ConstantRate(100, 25, 1);
    cam1.width = 64;
    cam1.height = 48;
    cam1.field_order = c.field_order;
    // The field order is part of the name, so that the cases do not overwrite one another's
    // camera.
    const std::string path = media.Path("cam1-" + std::to_string(c.field_order) + ".mkv");
    testing_support::WriteEncodedCamera(path, cam1);
    testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 100, 64, 48);
    const CommandResult r = RunVarnello({"report", path, media.Path("cam2.mkv"), "-q", "--format", "mlt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    XmlDocument doc = Parse(r.out);
    ASSERT_TRUE(doc);
    const xmlNodePtr profile = Nodes(doc.get(), "/mlt/profile")[0];
    EXPECT_EQ(Attribute(profile, "progressive") + " " + Attribute(profile, "top_field_first"), c.fields);
  }
}

// --- melt against the command, frame by frame --------------------------------
// Each picture a flat grey whose level is its frame number, the camera told
// by its blue-difference chroma: low for clip1, high for clip2.
struct Shown {
  int camera;
  int frame;
  // ASSERT_EQ on whole values needs this, and the stream operator below makes its message
  // readable.
  bool operator==(const Shown& o) const { return camera == o.camera && frame == o.frame; }
};
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << "clip" << s.camera << " frame " << s.frame; }

std::vector<Shown> ShownIn(const std::string& path, int width, int height) {
  const testing_support::DecodedPictures pictures = testing_support::DecodedPicturesOf(path);
  // The sums below depend on this layout: a full-size luma plane, then two chroma planes of a
  // quarter its size. At 64x48 that is 3072 bytes of luma and 768 of blue difference.
  EXPECT_EQ(pictures.pixel_format, "yuv420p") << path;
  std::vector<Shown> shown;
  const size_t luma = static_cast<size_t>(width) * height;
  for (const std::string& frame : pictures.frames) {
    double y = 0, u = 0;
    // The cast matters where char is signed: levels above 127 would be added as negative numbers.
    for (size_t i = 0; i < luma; ++i) y += static_cast<unsigned char>(frame[i]);
    for (size_t i = luma; i < luma + luma / 4; ++i) u += static_cast<unsigned char>(frame[i]);
    // Undoes the numbering of WriteNumberedFrames: a mean luma of 21 is frame 5. Averaging over
    // the plane and rounding absorbs small deviations in single pixels.
    shown.push_back({u / (luma / 4) < 128 ? 1 : 2, static_cast<int>(std::lround(y / luma)) - 16});
  }
  return shown;
}

// Luma is 16 plus the frame number and has to fit in 8 bits: 8.5 s at 25 fps ends near level 228,
// while a clip much beyond 9 s would run out of levels. FFV1 is lossless, so the levels come back
// as written.
void WriteNumberedFrames(const std::string& path, const char* rate, int chroma, double seconds) {
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y -f lavfi -i \"color=black:s=64x48:r=" + std::string(rate) +
                             ":d=" + std::to_string(seconds) + ",format=yuv420p,geq=lum='16+N':cb=" +
                             std::to_string(chroma) + ":cr=128\" -c:v ffv1 '" + path + "'";
  // A failed assertion ends this function and marks the test as failed, but the caller carries on.
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
}

TEST(ExportMelt, MeltShowsTheFramesTheCommandShowsAt23976And25) {
  MediaFolder media;
  WriteNumberedFrames(media.Path("cam1.mkv"), "24000/1001", 64, 8.5);
  // The chroma levels 64 and 192 lie evenly on either side of the 128 that ShownIn uses to tell
  // the cameras apart.
  WriteNumberedFrames(media.Path("cam2.mkv"), "25", 192, 8.5);
  testing_support::WriteSpeechWav(media.Path("mic.wav"), testing_support::kTwoPauseSpeech, 10);
  // clip2 0.13 s late: a part of a frame at either rate.
  const std::vector<std::string> inputs = {media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c", media.Path("mic.wav"),
                                           "--offset2", "0.13", "--trim", "--psec", "1", "-q"};
  // The same inputs and options go to both commands, so that any difference lies in how the cut is
  // played.
  std::vector<std::string> report = {"report", "-o", media.Path("cut.mlt")};
  report.insert(report.end(), inputs.begin(), inputs.end());
  const CommandResult reported = RunVarnello(report);
  ASSERT_EQ(reported.exit_code, 0) << reported.err;
  std::vector<std::string> render = {"render", "-o", media.Path("render.mkv"), "--codec", "ffv1"};
  render.insert(render.end(), inputs.begin(), inputs.end());
  const CommandResult rendered = RunVarnello(render);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
  // What melt prints goes to a log, which is shown if it fails. Its output is FFV1 like the
  // render's, so both can be read back by level.
  const std::string melt = "melt -quiet '" + media.Path("cut.mlt") + "' -consumer 'avformat:" + media.Path("melt.mkv") +
                           "' vcodec=ffv1 acodec=pcm_s16le > '" + media.Path("melt.log") + "' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(media.Path("melt.log"));

  const std::vector<Shown> by_render = ShownIn(media.Path("render.mkv"), 64, 48);
  const std::vector<Shown> by_melt = ShownIn(media.Path("melt.mkv"), 64, 48);
  // The shared time is about 8.5 - 0.13 = 8.37 s, some 200 frames at 23.976 fps; far fewer would
  // mean the comparison covers too little.
  ASSERT_GT(by_render.size(), 190u);
  ASSERT_EQ(by_melt.size(), by_render.size());
  int clip2_frames = 0;
  for (size_t n = 0; n < by_render.size(); ++n) {
    // Stops at the first difference, since a shift by one frame would otherwise be reported again
    // for the rest of the output.
    ASSERT_EQ(by_melt[n], by_render[n]) << "output frame " << n;
    clip2_frames += by_render[n].camera == 2;
  }
  EXPECT_GT(clip2_frames, 50);  // the 25 fps camera is shown, where nearest and on-screen frames differ
}

}  // namespace
