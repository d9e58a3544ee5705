// Which stretches of a render are copied from the cameras' own packets and
// which are re-encoded: the decision alone, from each camera's coded
// pictures and the file frame that each output frame shows.
#pragma once

#include <string>
#include <vector>

namespace cli::copying {

// One packet of a camera's video, in decoding order.
struct CodedPicture {
  int frame = 0;  // its picture's number in presentation order (FFMS2's)
  // A group of pictures starts here (the container's keyframe): a copy of
  // the packets from a copy's start may end before it.
  bool keyframe = false;
  // A keyframe where decoding may start afresh, whatever was decoded before
  // (an H.264 IDR picture, an HEVC IRAP one): a copy may start here.
  bool starts_clean = false;
  // For a clean start: the pictures decoded after it but shown before it
  // (leading pictures) may be left out when decoding starts here, nothing
  // else referring to them (HEVC's RASL and RADL pictures). Without it a
  // clean start with leading pictures only continues a copy.
  bool leading_droppable = false;
};

// The camera (0 for clip1, 1 for clip2; a conversation's in its order) and its file frame that an output frame shows;
// camera -1 where it shows no camera's picture as coded (black padding).
struct ShownPicture {
  int camera = -1;
  int frame = 0;
};

// A run of output frames written one way.
struct PlannedStretch {
  bool copied = false;
  int first_output = 0;  // the output frame it starts at
  int frames = 0;
  // Copied: the camera and its packets [first_packet, end_packet) in decoding
  // order, but for those shown before first_frame (the first clean start's
  // leading pictures, left out), whose pictures are file frames
  // first_frame.. in presentation order.
  int camera = -1;
  int first_packet = 0, end_packet = 0;
  int first_frame = 0;
  // Copied: how many packets at most a picture is decoded ahead of being
  // shown within the stretch (0 without reordering).
  int reorder_delay = 0;
};

struct CopyPlan {
  std::vector<PlannedStretch> stretches;  // in output order, covering every frame once
  int copied_frames = 0;
  int reencoded_stretches = 0;
  int cuts = 0;           // changes of camera between output frames
  int reorder_delay = 0;  // the largest of the copied stretches'
};

// Copies, within each stretch shown by one camera with its frames in order
// at consecutive output frames, every run of its packets from a clean start
// on in decoding order that shows exactly the frames from that start up to
// one within the stretch (the start's leading pictures left out where they
// may be): whole groups of pictures, and the first packets of the group
// that a cut ends. Every other frame is re-encoded, in runs of consecutive
// frames. `cameras` holds each camera's packets in decoding order; a camera
// shown that it does not hold is re-encoded.
CopyPlan PlanCopies(const std::vector<ShownPicture>& shown, const std::vector<std::vector<CodedPicture>>& cameras);
// The same for clip1's and clip2's.
CopyPlan PlanCopies(const std::vector<ShownPicture>& shown, const std::vector<CodedPicture> cameras[2]);

// "copied 93% of the frames; re-encoded 41 stretches around 34 cuts", the
// share rounded down.
std::string CopiedShareLine(const CopyPlan& plan, int frames);

}  // namespace cli::copying
