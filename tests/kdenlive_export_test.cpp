// The Kdenlive project opened in Kdenlive itself: two cameras started 0.4 s
// apart (at 25 fps, and at 29.97 and 59.94 placed by drop-frame timecodes)
// and a lavalier started before both, exported, opened and saved
// again by Kdenlive (tests/support/kdenlive-save-as). What Kdenlive saved
// must keep every file in its bin and every cut on its timeline at its frame,
// opening its camera where the output shows it, the sound lined up, and a
// guide at each switch named with its pause. melt renders the project as
// `render` renders the cut, frame for frame.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/export_kdenlive.h"
#include "export/text_escaping.h"
#include "tests/support/editor_sessions.h"
#include "tests/support/libav_decoding.h"
#include "tests/support/test_media.h"
#include "tests/support/xml_reading.h"

namespace {

using testing_support::Attribute;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::Nodes;
using testing_support::Parse;
using testing_support::RunVarnello;
using testing_support::XmlDocument;

// The shoot at each rate: clip2 starts 0.4 s after clip1, at 25 fps given
// by --offset2, at 29.97 and 59.94 by drop-frame timecodes 12 and 24 frames
// later, across a minute's dropped numbers; the lavalier 0.23 s
// before clip1. --trim starts the output with clip2, clip1_lead frames into
// clip1 and lavalier_lead into the lavalier (its sound starts at the frame
// nearest its start: 15.75 frames at 25 fps).
struct ShootRate {
  const char* name;
  unsigned num, den;
  const char *timecode1, *timecode2;  // empty: none, the offset given
  int64_t clip1_lead, lavalier_lead;
};
const ShootRate kRates[] = {{"at_25", 25, 1, "", "", 10, 16},
                            {"at_29_97", 30000, 1001, "00:00:59;25", "00:01:00;09", 12, 19},
                            {"at_59_94", 60000, 1001, "00:00:59;50", "00:01:00;18", 24, 38}};
// A name that XML escapes, which Kdenlive must read back as it is.
const std::string kCam1 = "cam 1 & caf\xc3\xa9.mkv";

// Each picture a flat grey whose level is its frame number, the camera told
// by its blue-difference chroma (low: clip1, high: clip2), with a tone.
void WriteNumberedCamera(const std::string& path, int chroma, const ShootRate& rate = kRates[0],
                         const std::string& timecode = "") {
  const std::string ffmpeg =
      "ffmpeg -nostdin -v error -y -f lavfi -i \"color=black:s=64x48:r=" + std::to_string(rate.num) + "/" +
      std::to_string(rate.den) + ":d=8,format=yuv420p,geq=lum='16+N':cb=" + std::to_string(chroma) +
      ":cr=128\" -f lavfi -i \"sine=f=440:r=48000:d=8\" -c:v ffv1 -c:a pcm_s16le " +
      (timecode.empty() ? "" : "-timecode '" + timecode + "' ") + "'" + path + "'";
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
}

struct Fixture {
  MediaFolder media;
  std::vector<std::string> inputs;
  explicit Fixture(const ShootRate& rate = kRates[0]) {
    WriteNumberedCamera(media.Path(kCam1), 64, rate, rate.timecode1);
    WriteNumberedCamera(media.Path("cam2.mkv"), 192, rate, rate.timecode2);
    testing_support::WriteSpeechWav(media.Path("lav.wav"),
                                    {{2.0, true}, {1.3, false}, {1.0, true}, {1.3, false}, {1.5, true}}, 7.1);
    inputs = {media.Path(kCam1), media.Path("cam2.mkv"), "-c", media.Path("lav.wav")};
    if (std::string(rate.timecode2).empty()) inputs.insert(inputs.end(), {"--offset2", "0.4"});
    inputs.insert(inputs.end(), {"--offset-control", "-0.23", "--trim", "--psec", "1", "-q"});
  }
  CommandResult Run(std::vector<std::string> args, const std::vector<std::string>& more = {}) const {
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), more.begin(), more.end());
    return RunVarnello(args);
  }
};

// "00:00:01.080" (as Kdenlive saves times) or a frame count, in frames at the rate.
int64_t FramesOf(const std::string& time, const ShootRate& rate) {
  if (time.find(':') == std::string::npos) return std::stoll(time);
  int hours = 0, minutes = 0;
  double seconds = 0;
  EXPECT_EQ(std::sscanf(time.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds), 3) << time;
  return std::llround(((hours * 60 + minutes) * 60 + seconds) * rate.num / rate.den);
}

std::string PropertyOf(xmlDocPtr doc, xmlNodePtr node, const std::string& name) {
  const std::vector<xmlNodePtr> found = Nodes(doc, "property[@name='" + name + "']", node);
  if (found.empty()) return "";
  xmlChar* text = xmlNodeGetContent(found[0]);
  const std::string value = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return value;
}

// A clip on a track as the document places it.
struct Placed {
  int64_t at, in, count;
  std::string bin_id, resource;
  bool operator==(const Placed& o) const {
    return at == o.at && in == o.in && count == o.count && bin_id == o.bin_id && resource == o.resource;
  }
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << p.resource << " (bin " << p.bin_id << ") at " << p.at << " from " << p.in << " for " << p.count;
}

// The clips of the track named `name` (kdenlive:track_name), each with its
// bin clip's id and file, the bin clip found by that id in main_bin.
std::vector<Placed> TrackClips(xmlDocPtr doc, const std::string& name, const ShootRate& rate) {
  std::vector<Placed> placed;
  for (xmlNodePtr track : Nodes(doc, "/mlt/tractor[property[@name='kdenlive:track_name']='" + name + "']")) {
    const std::string playlist = Attribute(Nodes(doc, "track", track).at(0), "producer");
    int64_t at = 0;
    for (xmlNodePtr item : Nodes(doc, "/mlt/playlist[@id='" + playlist + "']/*[self::entry or self::blank]")) {
      if (std::string(reinterpret_cast<const char*>(item->name)) == "blank") {
        at += FramesOf(Attribute(item, "length"), rate);
        continue;
      }
      const std::string bin_id = PropertyOf(doc, item, "kdenlive:id");
      const int64_t in = FramesOf(Attribute(item, "in"), rate), count = FramesOf(Attribute(item, "out"), rate) - in + 1;
      std::string resource;
      for (xmlNodePtr entry : Nodes(doc, "/mlt/playlist[@id='main_bin']/entry")) {
        const std::vector<xmlNodePtr> bin = Nodes(doc, "/mlt/producer[@id='" + Attribute(entry, "producer") + "']");
        if (!bin.empty() && PropertyOf(doc, bin[0], "kdenlive:id") == bin_id)
          resource = PropertyOf(doc, bin[0], "resource");
      }
      placed.push_back({at, in, count, bin_id, resource.substr(resource.rfind('/') + 1)});
      at += count;
    }
  }
  return placed;
}

// Whether the sound track named `name` is muted (its playlists hide both).
bool Muted(xmlDocPtr doc, const std::string& name) {
  const std::vector<xmlNodePtr> track =
      Nodes(doc, "/mlt/tractor[property[@name='kdenlive:track_name']='" + name + "']/track");
  return !track.empty() && Attribute(track[0], "hide") == "both";
}

struct Guide {
  int64_t pos;
  std::string comment;
  bool operator==(const Guide& o) const { return pos == o.pos && comment == o.comment; }
};
std::ostream& operator<<(std::ostream& os, const Guide& g) { return os << g.comment << " at " << g.pos; }

std::vector<Guide> GuidesOf(xmlDocPtr doc) {
  std::vector<Guide> guides;
  const std::vector<xmlNodePtr> bin = Nodes(doc, "/mlt/playlist[@id='main_bin']");
  if (bin.empty()) return guides;
  for (const nlohmann::json& g : nlohmann::json::parse(PropertyOf(doc, bin[0], "kdenlive:docproperties.guides")))
    guides.push_back({g["pos"], g["comment"]});
  return guides;
}

// The report's cut on the lined-up files: each segment opens its camera at
// its frame plus the camera's lead; a guide at each switch named with its pause.
struct Expected {
  std::vector<Placed> cuts;
  std::vector<Guide> guides;
  int64_t frames = 0;
};

Expected ExpectedOf(const std::string& json, const ShootRate& rate) {
  Expected expected;
  const nlohmann::json report = nlohmann::json::parse(json);
  for (const nlohmann::json& s : report["segments"]) {
    const bool clip2 = s["source"] == "clip2";
    const int64_t first = s["first_frame"], last = s["last_frame"];
    expected.cuts.push_back(
        {first, first + (clip2 ? 0 : rate.clip1_lead), last - first + 1, clip2 ? "3" : "2", clip2 ? "cam2.mkv" : kCam1});
    expected.frames = last + 1;
  }
  for (const nlohmann::json& s : report["switches"]) {
    char name[32];
    std::snprintf(name, sizeof name, "pause %.1f s", s["pause"]["seconds"].get<double>());
    expected.guides.push_back({s["frame"], name});
  }
  return expected;
}

class KdenliveShoot : public testing::TestWithParam<ShootRate> {};

TEST_P(KdenliveShoot, KdenliveKeepsEveryCutAtItsFrameAndTheSoundLinedUp) {
  const ShootRate& rate = GetParam();
  const Fixture fixture(rate);
  const CommandResult json = fixture.Run({"report", "--format", "json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const Expected expected = ExpectedOf(json.out, rate);
  ASSERT_EQ(expected.cuts.size(), 3u);  // two switches, to clip2 and back

  // The output's sound: the lavalier (the default), or clip1's with the lavalier muted under it.
  const struct {
    const char* sound;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, Placed>> sound_tracks;  // name, its one clip
  } cases[] = {
      {"control", {}, {{"sound lav.wav", {0, rate.lavalier_lead, expected.frames, "4", "lav.wav"}}}},
      {"clip1",
       {"--sound", "clip1"},
       {{"sound " + kCam1, {0, rate.clip1_lead, expected.frames, "2", kCam1}},
        {"control lav.wav", {0, rate.lavalier_lead, expected.frames, "4", "lav.wav"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    const std::string project = fixture.media.Path(std::string("cut-") + c.sound + ".kdenlive");
    const std::string saved = fixture.media.Path(std::string("saved-") + c.sound + ".kdenlive");
    const CommandResult r = fixture.Run({"report", "-o", project}, c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Kdenlive shows"), std::string::npos) << r.err;  // the cameras' rate is the project's
    const std::string work = fixture.media.Path(std::string("kdenlive-") + c.sound);
    ASSERT_EQ(testing_support::SaveInKdenlive(project, saved, work, fixture.media.Path("save.log")), "");

    // The export and what Kdenlive made of it hold the same edit: nothing removed, nothing moved.
    for (const std::string& path : {project, saved}) {
      SCOPED_TRACE(path);
      XmlDocument doc = Parse(testing_support::ReadFile(path));
      ASSERT_TRUE(doc);
      EXPECT_EQ(Nodes(doc.get(), "/mlt/playlist[@id='main_bin']/entry").size(), 3u);  // both cameras and the lavalier
      const std::vector<Placed> cuts = TrackClips(doc.get(), "cuts", rate);
      ASSERT_EQ(cuts.size(), expected.cuts.size());
      for (size_t n = 0; n < cuts.size(); ++n) EXPECT_EQ(cuts[n], expected.cuts[n]) << "cut " << n;
      for (const auto& [name, clip] : c.sound_tracks) {
        const std::vector<Placed> sound = TrackClips(doc.get(), name, rate);
        ASSERT_EQ(sound.size(), 1u) << name;
        EXPECT_EQ(sound[0], clip) << name;
        EXPECT_EQ(Muted(doc.get(), name), name.rfind("control", 0) == 0) << name;
      }
      EXPECT_EQ(GuidesOf(doc.get()), expected.guides);
      const std::vector<xmlNodePtr> profile = Nodes(doc.get(), "/mlt/profile");
      ASSERT_EQ(profile.size(), 1u);
      EXPECT_EQ(Attribute(profile[0], "width") + "x" + Attribute(profile[0], "height") + " " +
                    Attribute(profile[0], "frame_rate_num") + "/" + Attribute(profile[0], "frame_rate_den"),
                "64x48 " + std::to_string(rate.num) + "/" + std::to_string(rate.den));
    }
  }
  // The pause's length as the frames measure it: 1.24 s at 25 fps, 1.27 s at 29.97 and 59.94.
  EXPECT_EQ(expected.guides[0].comment, rate.den == 1 ? "pause 1.2 s" : "pause 1.3 s");
}

INSTANTIATE_TEST_SUITE_P(Rates, KdenliveShoot, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<ShootRate>& info) { return std::string(info.param.name); });

// Kdenlive's fingerprint: the MD5 of a file up to 2,000,000 bytes, else of its first and last 1,000,000.
std::string Md5Hex(const std::string& bytes) {
  uint8_t digest[16];
  av_md5_sum(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string hex;
  char two[3];
  for (uint8_t byte : digest) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

TEST(KdenliveExport, EachBinClipCarriesKdenlivesFingerprintOfItsFile) {
  MediaFolder media;
  // A small camera and one of raw pictures, over 2,000,000 bytes.
  const struct {
    const char* name;
    const char* size;
    const char* codec;
  } cameras[] = {{"small.mkv", "64x48", "ffv1"}, {"large.mkv", "640x480", "rawvideo"}};
  for (const auto& c : cameras) {
    const std::string ffmpeg = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=") + c.size +
                               ":r=25:d=0.4 -f lavfi -i sine=d=0.4 -pix_fmt yuv420p -c:v " + c.codec +
                               " -c:a pcm_s16le '" + media.Path(c.name) + "'";
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  const std::string small = testing_support::ReadFile(media.Path("small.mkv")),
                    large = testing_support::ReadFile(media.Path("large.mkv"));
  ASSERT_LT(small.size(), 2000000u);
  ASSERT_GT(large.size(), 2000000u);
  const CommandResult r =
      RunVarnello({"report", media.Path("small.mkv"), media.Path("large.mkv"), "--format", "kdenlive", "-q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  XmlDocument doc = Parse(r.out);
  ASSERT_TRUE(doc);
  const struct {
    const char* bin_id;
    std::string size, hash;
  } expected[] = {
      {"2", std::to_string(small.size()), Md5Hex(small)},
      {"3", std::to_string(large.size()), Md5Hex(large.substr(0, 1000000) + large.substr(large.size() - 1000000))}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.bin_id);
    const std::vector<xmlNodePtr> bin = Nodes(doc.get(), std::string("/mlt/producer[property[@name='kdenlive:id']='") +
                                                             e.bin_id + "'][starts-with(@id, 'bin')]");
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(PropertyOf(doc.get(), bin[0], "kdenlive:file_size"), e.size);
    EXPECT_EQ(PropertyOf(doc.get(), bin[0], "kdenlive:file_hash"), e.hash);
  }
}

cli::exports::EditorProject ProjectNaming(const std::string& clip1) {
  cli::exports::EditorProject project;
  project.report = cli::exports::BuildReport({1, 1, 2, 2, 1}, 25, 1);
  for (cli::exports::MediaFile* file : {&project.clip1, &project.clip2}) {
    file->has_video = true;
    file->width = 64;
    file->height = 48;
    file->frames = 5;
    file->fps_numerator = 25;
  }
  project.clip1.path = clip1;
  project.clip2.path = "/m/b.mkv";
  return project;
}

TEST(KdenliveExport, NamesEachFileExactlyOrNotAtAll) {
  for (const std::string& name : {std::string("/m/a\tb\nc.mkv"), std::string("/m/caf\xc3\xa9 & <1>.mkv")}) {
    SCOPED_TRACE(cli::exports::VisiblyEscaped(name));
    XmlDocument doc = Parse(cli::exports::FormatKdenlive(ProjectNaming(name)));
    ASSERT_TRUE(doc);
    std::vector<std::string> resources;
    for (xmlNodePtr producer : Nodes(doc.get(), "/mlt/producer[property[@name='kdenlive:id']]"))
      resources.push_back(PropertyOf(doc.get(), producer, "resource"));
    // The bin's two clips, then the track's own: the sound's (clip1) and the cuts' two.
    EXPECT_EQ(resources, (std::vector<std::string>{name, "/m/b.mkv", name, name, "/m/b.mkv"}));
  }
  for (const std::string& name : {std::string("/m/\x1b[31m.mkv"), std::string("/m/latin\xe9.mkv")}) {
    SCOPED_TRACE(cli::exports::VisiblyEscaped(name));
    try {
      cli::exports::FormatKdenlive(ProjectNaming(name));
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(cli::exports::VisiblyEscaped(name) + ": a Kdenlive project cannot name", 0),
                0u)
          << e.what();
    }
  }
}

TEST(KdenliveExport, ACameraAtAnotherRateThanTheProjectsIsToldOf) {
  MediaFolder media;
  for (const char* rate : {"30000/1001", "25"}) {
    const std::string ffmpeg = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=64x48:r=") + rate +
                               ":d=1 -f lavfi -i sine=d=1 -c:v ffv1 -c:a pcm_s16le '" +
                               media.Path(std::string(rate) == "25" ? "cam25.mkv" : "cam30.mkv") + "'";
    ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  }
  const CommandResult r =
      RunVarnello({"report", media.Path("cam30.mkv"), media.Path("cam25.mkv"), "--format", "kdenlive", "--trim", "-q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("varnello: warning: " + media.Path("cam25.mkv") +
                       ": 25/1 fps in a 30000/1001 fps Kdenlive project: Kdenlive shows the picture nearest"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("cam30.mkv: "), std::string::npos) << r.err;
}

// --- melt against the command, frame by frame --------------------------------
struct Shown {
  int camera;
  int frame;
  bool operator==(const Shown& o) const { return camera == o.camera && frame == o.frame; }
};
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << "clip" << s.camera << " frame " << s.frame; }

std::vector<Shown> ShownIn(const std::string& path) {
  const testing_support::DecodedPictures pictures = testing_support::DecodedPicturesOf(path);
  EXPECT_EQ(pictures.pixel_format, "yuv420p") << path;
  std::vector<Shown> shown;
  const size_t luma = 64 * 48;
  for (const std::string& frame : pictures.frames) {
    double y = 0, u = 0;
    for (size_t i = 0; i < luma; ++i) y += static_cast<unsigned char>(frame[i]);
    for (size_t i = luma; i < luma + luma / 4; ++i) u += static_cast<unsigned char>(frame[i]);
    shown.push_back({u / (luma / 4) < 128 ? 1 : 2, static_cast<int>(std::lround(y / luma)) - 16});
  }
  return shown;
}

TEST(KdenliveExport, MeltRendersTheProjectAsTheCommandRendersTheCut) {
  const Fixture fixture;
  const std::string project = fixture.media.Path("cut.kdenlive");
  const CommandResult reported = fixture.Run({"report", "-o", project});
  ASSERT_EQ(reported.exit_code, 0) << reported.err;
  const CommandResult rendered = fixture.Run({"render", "-o", fixture.media.Path("render.mkv"), "--codec", "ffv1"});
  ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
  const std::string melt = "melt -quiet '" + project + "' -consumer 'avformat:" + fixture.media.Path("melt.mkv") +
                           "' vcodec=ffv1 acodec=pcm_s16le > '" + fixture.media.Path("melt.log") + "' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(fixture.media.Path("melt.log"));

  const std::vector<Shown> by_render = ShownIn(fixture.media.Path("render.mkv"));
  const std::vector<Shown> by_melt = ShownIn(fixture.media.Path("melt.mkv"));
  ASSERT_GT(by_render.size(), 100u);
  ASSERT_EQ(by_melt.size(), by_render.size());
  int clip2_frames = 0;
  for (size_t n = 0; n < by_render.size(); ++n) {
    ASSERT_EQ(by_melt[n], by_render[n]) << "output frame " << n;
    clip2_frames += by_render[n].camera == 2;
  }
  EXPECT_GT(clip2_frames, 20);
}

}  // namespace
