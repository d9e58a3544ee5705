// Exports of cameras with timecode tracks at 29.97 and 59.94 drop-frame, 25
// and 23.976, the second camera started a part of a frame after a whole
// number of frames: the edit list's frame code mode and every source time to
// the frame (each counted here by stepping the camera's own timecode on,
// frame by frame), FCPXML's timecode formats and every time in it a whole
// number of the sequence's frames, valid by the FCPXML 1.9 DTD, and the
// xmeml timecodes drop-frame where the cameras' are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "export/switch_report.h"
#include "tests/support/encoded_media.h"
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

// A timecode's fields, stepped on one frame at a time as a camera counts.
struct Label {
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool drop_frame = false;
};

Label LabelOf(const std::string& text) {
  Label label;
  char separator = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d:%d:%d%c%d", &label.hours, &label.minutes, &label.seconds, &separator,
                        &label.frames),
            5)
      << text;
  label.drop_frame = separator == ';';
  return label;
}

std::string TextOf(const Label& label) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", label.hours, label.minutes, label.seconds,
                label.drop_frame ? ';' : ':', label.frames);
  return text;
}

// `label` `frames` frames later at `timebase` frames a second: drop-frame
// numbering leaves out frames 0 and 1 (0 to 3 at 60) of every minute but
// each tenth.
std::string Stepped(Label label, int64_t frames, int timebase) {
  for (int64_t n = 0; n < frames; ++n) {
    if (++label.frames < timebase) continue;
    label.frames = 0;
    if (++label.seconds == 60) {
      label.seconds = 0;
      if (++label.minutes == 60) label.minutes = 0, label.hours = (label.hours + 1) % 24;
      if (label.drop_frame && label.minutes % 10 != 0) label.frames = timebase / 15;
    }
  }
  return TextOf(label);
}

struct GridCase {
  const char* name;
  int fps_num, fps_den, timebase;
  const char* timecode1;
  const char* timecode2;
  double offset2;  // seconds: a part of a frame past a whole number of them
  bool drop_frame;
};

// Each camera's timecode a little before a minute's end, so that the cuts'
// source times cross into the next minute, where drop-frame skips numbers.
const GridCase kGridCases[] = {
    {"df2997", 30000, 1001, 30, "01:00:59;20", "10:09:58;00", 1.25, true},
    {"df5994", 60000, 1001, 60, "01:00:00;00", "00:10:58;30", 0.71, true},
    {"ndf25", 25, 1, 25, "10:00:59:00", "09:59:58:10", 1.02, false},
    {"ndf23976", 24000, 1001, 24, "01:00:59:00", "00:30:58:12", 1.02, false},
};

class ExportFrameGrid : public ::testing::TestWithParam<GridCase> {
 protected:
  void SetUp() override {
    const GridCase& c = GetParam();
    const int frames = static_cast<int>(std::lround(5.0 * c.fps_num / c.fps_den));
    for (int camera = 1; camera <= 2; ++camera) {
      testing_support::EncodedCamera cam = testing_support::ConstantRate(frames, c.fps_num, c.fps_den);
      cam.camera = camera;
      cam.width = 64;
      cam.height = 48;
      cam.timecode = camera == 1 ? c.timecode1 : c.timecode2;
      if (camera == 1)
        cam.speech = {{1.0, true}, {1.0, false}, {1.0, true}, {1.0, false}, {1.0, true}}, cam.audio_codec = "pcm_s16le";
      else
        cam.audio_codec = "";
      testing_support::WriteEncodedCamera(Path(camera), cam);
    }
  }

  std::string Path(int camera) const { return media_.Path("cam" + std::to_string(camera) + ".mov"); }

  std::string Export(const std::string& format) const {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.3f", GetParam().offset2);
    const CommandResult r = RunVarnello({"report", Path(1), Path(2), "--offset2", offset, "--pad", "--psec", "0.6",
                                         "--min-shot", "0.5", "-q", "--format", format});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  MediaFolder media_;
};

// The picture of a camera started `start` seconds into the output that is
// on screen at output frame `record`, counted at the camera's own rate; its
// first before then.
int64_t OnScreen(const GridCase& c, double start, int64_t record) {
  return std::max<int64_t>(0, static_cast<int64_t>(std::floor((record - start * c.fps_num / c.fps_den) + 1e-6)));
}

TEST_P(ExportFrameGrid, TheEditListCountsEachCamerasOwnTimecode) {
  const GridCase& c = GetParam();
  const nlohmann::json report = nlohmann::json::parse(Export("json"));
  const std::string edl = Export("edl");
  EXPECT_NE(edl.find(c.drop_frame ? "\nFCM: DROP FRAME\n" : "\nFCM: NON-DROP FRAME\n"), std::string::npos) << edl;
  EXPECT_EQ(edl.find(c.drop_frame ? "NON-DROP" : "FCM: DROP"), std::string::npos) << edl;
  std::vector<std::vector<std::string>> events;
  std::istringstream lines(edl);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> event(8);
    for (std::string& field : event) fields >> field;
    if (event[1] == "CLIP1" || event[1] == "CLIP2") events.push_back(event);
  }
  ASSERT_EQ(events.size(), report["segments"].size()) << edl;
  ASSERT_GE(events.size(), 3u) << edl;
  const Label record_zero = LabelOf(c.drop_frame ? "00:00:00;00" : "00:00:00:00");
  for (size_t i = 0; i < events.size(); ++i) {
    const nlohmann::json& segment = report["segments"][i];
    const int64_t first = segment["first_frame"], last = segment["last_frame"];
    const bool clip2 = segment["source"] == "clip2";
    SCOPED_TRACE("cut at frame " + std::to_string(first));
    const int64_t in = OnScreen(c, clip2 ? c.offset2 : 0, first);
    const Label own = LabelOf(clip2 ? c.timecode2 : c.timecode1);
    EXPECT_EQ(events[i][1], clip2 ? "CLIP2" : "CLIP1");
    EXPECT_EQ(events[i][4], Stepped(own, in, c.timebase));
    EXPECT_EQ(events[i][5], Stepped(own, in + last - first + 1, c.timebase));
    EXPECT_EQ(events[i][6], Stepped(record_zero, first, c.timebase));
    EXPECT_EQ(events[i][7], Stepped(record_zero, last + 1, c.timebase));
  }
}

// "1001/30000s" as a numerator and denominator.
std::pair<int64_t, int64_t> RationalOf(const std::string& time) {
  EXPECT_EQ(time.back(), 's') << time;
  const size_t slash = time.find('/');
  if (slash == std::string::npos) return {std::stoll(time), 1};
  return {std::stoll(time.substr(0, slash)), std::stoll(time.substr(slash + 1))};
}

TEST_P(ExportFrameGrid, EveryFcpxmlTimeIsAWholeFrameOfTheSequence) {
  const GridCase& c = GetParam();
  const std::string fcpxml = Export("fcpxml");
  XmlDocument doc = Parse(fcpxml);
  ASSERT_TRUE(doc) << fcpxml;
  const std::string sequence_format = Attribute(Nodes(doc.get(), "//sequence")[0], "format");
  const std::vector<xmlNodePtr> format = Nodes(doc.get(), "//format[@id='" + sequence_format + "']");
  ASSERT_EQ(format.size(), 1u);
  const auto [frame_num, frame_den] = RationalOf(Attribute(format[0], "frameDuration"));
  EXPECT_EQ(frame_num * c.fps_num, frame_den * c.fps_den);
  int times = 0;
  for (const char* name : {"offset", "start", "duration", "tcStart"})
    for (xmlNodePtr node : Nodes(doc.get(), std::string("//*[@") + name + "]")) {
      const std::string time = Attribute(node, name);
      const auto [num, den] = RationalOf(time);
      // time / frameDuration = num * frame_den / (den * frame_num), a whole number.
      EXPECT_EQ((static_cast<__int128>(num) * frame_den) % (static_cast<__int128>(den) * frame_num), 0)
          << reinterpret_cast<const char*>(node->name) << " " << name << "=\"" << time << "\"";
      ++times;
    }
  EXPECT_GT(times, 10);
  // Each cut shows the picture on screen then: the multicam's time, less the
  // angle's offset, plus where it enters its asset past the asset's start.
  auto seconds = [](const std::string& time) {
    const auto [num, den] = RationalOf(time);
    return static_cast<long double>(num) / den;
  };
  for (xmlNodePtr clip : Nodes(doc.get(), "//spine/mc-clip")) {
    const std::string angle = Attribute(Nodes(doc.get(), "mc-source[@srcEnable!='audio']", clip)[0], "angleID");
    const xmlNodePtr placed = Nodes(doc.get(), "//mc-angle[@angleID='" + angle + "']/asset-clip")[0];
    const xmlNodePtr asset = Nodes(doc.get(), "//asset[@id='" + Attribute(placed, "ref") + "']")[0];
    const long double at = seconds(Attribute(clip, "start")) - seconds(Attribute(placed, "offset")) +
                           seconds(Attribute(placed, "start")) - seconds(Attribute(asset, "start"));
    const int64_t record =
        std::llround(static_cast<double>(seconds(Attribute(clip, "offset")) * c.fps_num / c.fps_den));
    EXPECT_EQ(std::llround(static_cast<double>(at * c.fps_num / c.fps_den)),
              OnScreen(c, angle == "clip2" ? c.offset2 : 0, record))
        << angle << " at frame " << record;
  }
  const std::vector<xmlNodePtr> formatted = Nodes(doc.get(), "//*[@tcFormat]");
  EXPECT_EQ(formatted.size(), 4u);  // the two angles, the multicam and the sequence
  for (xmlNodePtr node : formatted)
    EXPECT_EQ(Attribute(node, "tcFormat"), c.drop_frame ? "DF" : "NDF") << reinterpret_cast<const char*>(node->name);

  // Valid by the DTD, where the format descriptions are beside the project.
  const std::string dtd = std::string(VARNELLO_FORMATS_DIR) + "/FCPXMLv1_9.dtd";
  if (!std::filesystem::exists(dtd)) GTEST_SKIP() << "no DTD at " << dtd << " to validate against";
  const std::string path = media_.Path("cut.fcpxml");
  std::ofstream(path) << fcpxml;
  const CommandResult lint = RunProgram("xmllint", {"--noout", "--dtdvalid", dtd, path});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

TEST_P(ExportFrameGrid, XmemlTimecodesAreDropFrameWhereTheCamerasAre) {
  const GridCase& c = GetParam();
  XmlDocument doc = Parse(Export("xmeml"));
  ASSERT_TRUE(doc);
  const char* display = c.drop_frame ? "DF" : "NDF";
  EXPECT_EQ(Text(doc.get(), "/xmeml/sequence/timecode/displayformat"), display);
  EXPECT_EQ(Text(doc.get(), "/xmeml/sequence/timecode/string"), c.drop_frame ? "00:00:00;00" : "00:00:00:00");
  for (int camera = 1; camera <= 2; ++camera) {
    const std::string file = "//file[name='cam" + std::to_string(camera) + ".mov']/timecode/";
    EXPECT_EQ(Text(doc.get(), file + "displayformat"), display);
    EXPECT_EQ(Text(doc.get(), file + "string"), camera == 1 ? c.timecode1 : c.timecode2);
  }
}

TEST(EdlFrameCodeMode, AnEventWhoseSourceCountsOtherwiseIsPrecededByItsMode) {
  cli::exports::SwitchReport report = cli::exports::BuildReport({1, 1, 2, 2, 1}, 30000, 1001);
  report.clip1 = "/m/a.mov";
  report.clip2 = "/m/b.mov";
  // clip2 drop-frame from 01:00:00;00 (107892 frames), clip1 without a timecode;
  // each switch a locator, named "switch" where no pause is known.
  const std::string edl = cli::exports::FormatEdl(report, false, [](const cli::exports::Stretch& s) {
    return cli::exports::EdlSource{s.source == 2 ? 107892 : s.first_frame, s.source == 2};
  });
  EXPECT_EQ(edl,
            "TITLE: Varnello\nFCM: NON-DROP FRAME\n\n"
            "001  CLIP1    V     C        00:00:00:00 00:00:00:02 00:00:00:00 00:00:00:02\n"
            "* FROM CLIP NAME: a.mov\n"
            "FCM: DROP FRAME\n"
            "002  CLIP2    V     C        01:00:00;00 01:00:00;02 00:00:00:02 00:00:00:04\n"
            "* FROM CLIP NAME: b.mov\n"
            "* LOC: 00:00:00:02 GREEN   switch\n"
            "FCM: NON-DROP FRAME\n"
            "003  CLIP1    V     C        00:00:00:04 00:00:00:05 00:00:00:04 00:00:00:05\n"
            "* FROM CLIP NAME: a.mov\n"
            "* LOC: 00:00:00:04 GREEN   switch\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, ExportFrameGrid, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

}  // namespace
