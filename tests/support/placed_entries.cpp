/*
 * Walks the XML of editor projects and turns what sits on a track into a flat list of Placed
 * values that tests can compare and print. An MLT playlist stores no positions, so EntriesOf adds
 * up lengths as it goes, and KdenliveTrackClips finds the playlists to hand to it. An xmeml
 * clipitem states its own place, which XmemlPlaced reads directly.
 */
#include "tests/support/placed_entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/support/xml_reading.h"

namespace testing_support {

std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << "{at " << p.at << ": " << p.file << (p.channel ? " channel " + std::to_string(p.channel) : "")
            << " from " << p.in << " for " << p.count << "}";
}

std::vector<Placed> EntriesOf(xmlDocPtr doc, xmlNodePtr playlist, int fps_num, int fps_den) {
  std::vector<Placed> placed;
  int64_t at = 0;
  // A time without a colon is a frame count already. Otherwise the seconds are multiplied by the
  // rate and rounded: 0:00:02.000 at 30000/1001 is 59.94, so frame 60.
  auto frames = [fps_num, fps_den](const std::string& time) {
    if (time.find(':') == std::string::npos) return std::stoll(time);
    int h = 0, m = 0;
    double s = 0;
    EXPECT_EQ(std::sscanf(time.c_str(), "%d:%d:%lf", &h, &m, &s), 3) << time;
    return static_cast<long long>(std::llround(((h * 60 + m) * 60 + s) * fps_num / fps_den));
  };
  for (xmlNodePtr item = playlist->children; item; item = item->next) {
    if (item->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(item->name);
    if (name == "blank") at += frames(Attribute(item, "length"));
    if (name != "entry") continue;
    const int64_t in = frames(Attribute(item, "in")), out = frames(Attribute(item, "out"));
    const std::string resource =
        Text(doc, "/mlt/*[@id='" + Attribute(item, "producer") + "']/property[@name='resource']");
    // `out` is the last frame shown, not the one after it: in 10 and out 19 make 10 frames, and
    // the next item starts 10 later.
    placed.push_back({at, in, out - in + 1, std::filesystem::path(resource).filename().string()});
    at += out - in + 1;
  }
  return placed;
}

std::vector<Placed> KdenliveTrackClips(xmlDocPtr doc, const std::string& name, int fps_num, int fps_den) {
  std::vector<Placed> clips;
  for (xmlNodePtr track : Nodes(doc, "/mlt/tractor[property[@name='kdenlive:track_name']='" + name + "']"))
    for (const Placed& p : EntriesOf(
             doc,
             Nodes(doc, "/mlt/playlist[@id='" + Attribute(Nodes(doc, "track", track).at(0), "producer") + "']").at(0),
             fps_num, fps_den))
      clips.push_back(p);
  return clips;
}

Placed XmemlPlaced(xmlDocPtr doc, xmlNodePtr item) {
  const std::string id = Attribute(Nodes(doc, "file", item).at(0), "id");
  const int64_t start = std::stoll(Text(doc, "start", item)), end = std::stoll(Text(doc, "end", item));
  const int64_t in = std::stoll(Text(doc, "in", item)), out = std::stoll(Text(doc, "out", item));
  EXPECT_EQ(out - in, end - start);
  return Placed{start, in, end - start, Text(doc, "//file[@id='" + id + "']/name")};
}

}  // namespace testing_support
