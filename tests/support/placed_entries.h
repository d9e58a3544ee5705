// What the editors' projects place on their tracks, read back for the
// tests: each stretch of a file at its place, in an MLT document (a
// Shotcut or Kdenlive project) or an xmeml one.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// A stretch of a file on the output: from output frame `at`, `count`
// frames from its frame `in`; a microphone's channel from 1 (0: one of its own).
struct Placed {
  int64_t at = 0, in = 0, count = 0;
  std::string file;
  int channel = 0;
  bool operator==(const Placed& o) const {
    return at == o.at && in == o.in && count == o.count && file == o.file && channel == o.channel;
  }
};
std::ostream& operator<<(std::ostream& os, const Placed& p);

// Each entry of `playlist` at its place, blanks counted, its file the
// producer's resource's name; times in frames or h:mm:ss.sss at
// fps_num/fps_den.
std::vector<Placed> EntriesOf(xmlDocPtr doc, xmlNodePtr playlist, int fps_num, int fps_den);

// The entries of the playlist on the Kdenlive track named `name`.
std::vector<Placed> KdenliveTrackClips(xmlDocPtr doc, const std::string& name, int fps_num, int fps_den);

// An xmeml clipitem at its place, its file the name of its <file>; its
// in-out span checked to be its start-end one.
Placed XmemlPlaced(xmlDocPtr doc, xmlNodePtr item);

}  // namespace testing_support
