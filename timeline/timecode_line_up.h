// Where clip2 and the control start relative to clip1 by the times their
// files were stamped with: a camera's timecode (counted at its picture
// rate), or a Broadcast Wave file's time reference (samples since midnight).
#pragma once

#include <optional>
#include <string>

#include "probe/frame_times.h"

namespace cli::timeline {

// A file as its stamp is read: its path, the rate that its timecode counts
// at (its pictures' nominal rate; none for a file of sound alone) and how
// long it lasts, in seconds.
struct StampedFile {
  std::string path;
  probe::Fraction rate;
  double seconds = 0;
};

// The seconds after clip1's first picture at which `other` starts by their
// stamps, said in one line on standard error ("clip2 placed 3.200 s after
// clip1 by timecode (...)"; `name` is "clip2" or "the control"). nullopt
// where either file has no stamp, where both have the 00:00:00:00 that
// cameras write when none was set, or where the stamps put the two further
// apart than the longer of them lasts (then said in a warning line: they
// cannot be of one take). `tell` false: the placing line is left out, the
// warning not; `offsets_by_hand` false (a conversation, `name` a file's
// path): the warning names clip1 by its path and points to --sync alone.
std::optional<double> StartByStamps(const StampedFile& clip1, const StampedFile& other, const std::string& name,
                                    bool tell = true, bool offsets_by_hand = true);

}  // namespace cli::timeline
