// The decision of a smart render, on synthetic groups of pictures: which
// output frames are copied from a camera's packets, which re-encoded, and
// the decoding delay the copies need.
#include "copying/copy_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using cli::copying::CodedPicture;
using cli::copying::CopyPlan;
using cli::copying::PlannedStretch;
using cli::copying::ShownPicture;

constexpr int kClean = -1;      // the next packet is a clean start
constexpr int kDroppable = -2;  // the next packet is a clean start whose leading pictures may be left out
constexpr int kKeyframe = -3;   // the next packet is a keyframe that is no clean start

// Packets in decoding order from their presentation numbers, the first a
// clean start, others after kClean, kDroppable or kKeyframe.
std::vector<CodedPicture> Packets(const std::vector<int>& frames) {
  std::vector<CodedPicture> packets;
  int mark = kClean;
  for (const int frame : frames) {
    if (frame < 0) {
      mark = frame;
      continue;
    }
    packets.push_back(CodedPicture{frame, mark != 0, mark == kClean || mark == kDroppable, mark == kDroppable});
    mark = 0;
  }
  return packets;
}

// Output frames showing `camera`'s file frames first..first+count-1.
std::vector<ShownPicture> Shown(int camera, int first, int count) {
  std::vector<ShownPicture> shown;
  for (int i = 0; i < count; ++i) shown.push_back(ShownPicture{camera, first + i});
  return shown;
}

std::vector<ShownPicture> operator+(std::vector<ShownPicture> a, const std::vector<ShownPicture>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The plan as text: "c0:0-3 e4-7 c1:8-11" (copied from camera 0, output
// frames 0 to 3; re-encoded 4 to 7; ...).
std::string Described(const CopyPlan& plan) {
  std::string text;
  for (const PlannedStretch& s : plan.stretches) {
    if (!text.empty()) text += " ";
    text += s.copied ? "c" + std::to_string(s.camera) + ":" : "e";
    text += std::to_string(s.first_output) + "-" + std::to_string(s.first_output + s.frames - 1);
  }
  return text;
}

struct PlanCase {
  const char* name;
  std::vector<int> camera0, camera1;
  std::vector<ShownPicture> shown;
  std::string plan;
  int copied, reencoded, cuts, delay;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class CopyPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CopyPlanTable, CopiesWhatDecodesAsInTheFileInsideEachShownStretch) {
  const PlanCase& c = GetParam();
  const std::vector<CodedPicture> cameras[2] = {Packets(c.camera0), Packets(c.camera1)};
  const CopyPlan plan = cli::copying::PlanCopies(c.shown, cameras);
  EXPECT_EQ(Described(plan), c.plan);
  EXPECT_EQ(plan.copied_frames, c.copied);
  EXPECT_EQ(plan.reencoded_stretches, c.reencoded);
  EXPECT_EQ(plan.cuts, c.cuts);
  EXPECT_EQ(plan.reorder_delay, c.delay);
  // Every output frame once, in order; a copied stretch shows its camera's frames.
  int next = 0;
  for (const PlannedStretch& s : plan.stretches) {
    EXPECT_EQ(s.first_output, next);
    EXPECT_GT(s.frames, 0);
    if (s.copied) {
      // The run starts at a clean start, and its packets, but for that
      // start's leading pictures (left out where they may be), show exactly
      // the stretch's frames, each once, and those at the output frames
      // that show them: a run one picture short, or one showing a picture
      // of another stretch, fails here whatever its count of packets.
      SCOPED_TRACE("stretch at output frame " + std::to_string(s.first_output));
      const std::vector<CodedPicture>& packets = cameras[s.camera];
      ASSERT_LT(s.first_packet, s.end_packet);
      ASSERT_LE(s.end_packet, static_cast<int>(packets.size()));
      const CodedPicture& start = packets[static_cast<size_t>(s.first_packet)];
      EXPECT_TRUE(start.starts_clean);
      EXPECT_EQ(start.frame, s.first_frame);
      std::vector<int> frames_shown(static_cast<size_t>(s.frames), 0);
      bool in_start_group = true;
      for (int p = s.first_packet; p < s.end_packet; ++p) {
        const CodedPicture& packet = packets[static_cast<size_t>(p)];
        if (p > s.first_packet && packet.keyframe) in_start_group = false;
        if (packet.frame < s.first_frame) {
          EXPECT_TRUE(in_start_group && start.leading_droppable) << "packet " << p << " (frame " << packet.frame
                                                                 << ") left out of the run";
          continue;
        }
        const int at = packet.frame - s.first_frame;
        ASSERT_LT(at, s.frames) << "packet " << p << " shows frame " << packet.frame << ", past the stretch";
        ++frames_shown[static_cast<size_t>(at)];
      }
      for (int i = 0; i < s.frames; ++i) {
        EXPECT_EQ(frames_shown[static_cast<size_t>(i)], 1) << "frame " << s.first_frame + i;
        EXPECT_EQ(c.shown[static_cast<size_t>(s.first_output + i)].camera, s.camera);
        EXPECT_EQ(c.shown[static_cast<size_t>(s.first_output + i)].frame, s.first_frame + i);
      }
    }
    next += s.frames;
  }
  EXPECT_EQ(next, static_cast<int>(c.shown.size()));
}

const std::vector<int> kFourIntraGroups = {0, 1, 2, 3, kClean, 4, 5, 6, 7, kClean, 8, 9, 10, 11};
// I P B B in decoding order: each group shows 0 3 1 2 of its own.
const std::vector<int> kReordered = {0, 3, 1, 2, kClean, 4, 7, 5, 6, kClean, 8, 11, 9, 10};
// The second group's clean start is shown after two pictures decoded after
// it (leading pictures, which refer to the group before).
const std::vector<int> kOpen = {0, 1, 2, 3, kClean, 6, 4, 5, 7};
// The same, its leading pictures left out where a copy starts there (HEVC's CRA).
const std::vector<int> kOpenDroppable = {0, 1, 2, 3, kDroppable, 6, 4, 5, 7};
// Keyframes that are no clean start (H.264's open GOPs): a copy goes on
// through them, or ends before one, but never starts at one.
const std::vector<int> kOpenKeyframes = {0, 1, 2, 3, kKeyframe, 6, 4, 5, 7, kKeyframe, 8, 9, 10, 11};
// Groups whose pictures interleave: frame 5 is coded in the third. Copied
// in decoding order, they still show every frame in turn.
const std::vector<int> kInterleaved = {0, 1, 2, 3, kClean, 4, 6, kClean, 5, 7};
// B-pyramids, as x264's --b-pyramid normal codes them: each group's packets
// show 0 4 2 1 3 of its own in decoding order: frame 1, the fourth packet,
// is shown second (a reorder delay of 2).
const std::vector<int> kPyramid = {0, 4, 2, 1, 3, kClean, 5, 9, 7, 6, 8};
// A picture decoded after the next clean start but shown before it: frame 2
// is the second group's leading picture, which refers to the first group.
const std::vector<int> kLateLeading = {0, 1, 3, kClean, 4, 2, 5, 6};
// The same, that leading picture left out where a copy starts at frame 4.
const std::vector<int> kLateLeadingDroppable = {0, 1, 3, kDroppable, 4, 2, 5, 6};

INSTANTIATE_TEST_SUITE_P(
    Groups, CopyPlanTable,
    ::testing::Values(
        PlanCase{"one_camera_throughout", kFourIntraGroups, {}, Shown(0, 0, 12), "c0:0-11", 12, 0, 0, 0},
        PlanCase{"cut_inside_groups", kFourIntraGroups, kFourIntraGroups, Shown(0, 0, 6) + Shown(1, 6, 6),
                 "c0:0-5 e6-7 c1:8-11", 10, 1, 1, 0},
        PlanCase{"cuts_on_group_starts", kFourIntraGroups, kFourIntraGroups,
                 Shown(0, 0, 4) + Shown(1, 4, 4) + Shown(0, 8, 4), "c0:0-3 c1:4-7 c0:8-11", 12, 0, 2, 0},
        PlanCase{"reordered_pictures", kReordered, {}, Shown(0, 0, 12), "c0:0-11", 12, 0, 0, 1},
        PlanCase{"reordered_cut", kReordered, kReordered, Shown(0, 0, 7) + Shown(1, 7, 5), "c0:0-4 e5-7 c1:8-11", 9, 1,
                 1, 1},
        PlanCase{"repeated_frame",
                 kFourIntraGroups,
                 {},
                 Shown(0, 0, 4) + Shown(0, 3, 1) + Shown(0, 4, 4),
                 "c0:0-3 e4-4 c0:5-8",
                 8,
                 1,
                 0,
                 0},
        PlanCase{"shifted_camera", kFourIntraGroups, {}, Shown(0, 1, 11), "e0-2 c0:3-10", 8, 1, 0, 0},
        PlanCase{"leading_pictures_continue_a_copy", kOpen, {}, Shown(0, 0, 8), "c0:0-7", 8, 0, 0, 1},
        PlanCase{"leading_pictures_kept_from_starting_one", kOpen, {}, Shown(0, 2, 6), "e0-5", 0, 1, 0, 0},
        PlanCase{"leading_pictures_left_out", kOpenDroppable, {}, Shown(0, 2, 6), "e0-3 c0:4-5", 2, 1, 0, 0},
        PlanCase{"leading_pictures_cut_off", kOpenDroppable, kOpenDroppable, Shown(1, 0, 5) + Shown(0, 5, 3),
                 "c1:0-3 e4-5 c0:6-7", 6, 1, 1, 0},
        PlanCase{"copy_ends_inside_an_open_group", kOpenKeyframes, {}, Shown(0, 0, 7), "c0:0-6", 7, 0, 0, 1},
        PlanCase{"copy_ends_before_an_open_group", kOpenKeyframes, {}, Shown(0, 0, 5), "c0:0-3 e4-4", 4, 1, 0, 0},
        PlanCase{"copy_goes_on_through_keyframes", kOpenKeyframes, {}, Shown(0, 0, 12), "c0:0-11", 12, 0, 0, 1},
        PlanCase{"copy_never_starts_at_a_keyframe", kOpenKeyframes, {}, Shown(0, 6, 6), "e0-5", 0, 1, 0, 0},
        PlanCase{"groups_interleaved", kInterleaved, {}, Shown(0, 0, 8), "c0:0-7", 8, 0, 0, 1},
        PlanCase{"groups_interleaved_cut", kInterleaved, {}, Shown(0, 0, 6), "c0:0-4 c0:5-5", 6, 0, 0, 0},
        PlanCase{"stretch_ends_inside_a_group", kFourIntraGroups, {}, Shown(0, 0, 10), "c0:0-9", 10, 0, 0, 0},
        PlanCase{"reordered_stretch_ends_inside_a_group", kReordered, {}, Shown(0, 0, 10), "c0:0-8 e9-9", 9, 1, 0, 1},
        PlanCase{"pyramid", kPyramid, {}, Shown(0, 0, 10), "c0:0-9", 10, 0, 0, 2},
        // Frames 1 and 2 need packets that show frame 4, past the stretch.
        PlanCase{"pyramid_cut", kPyramid, kPyramid, Shown(0, 0, 3) + Shown(1, 3, 7), "c0:0-0 e1-4 c1:5-9", 6, 1, 1,
                 2},
        PlanCase{"pyramid_stretch_ends_on_its_top", kPyramid, {}, Shown(0, 0, 5), "c0:0-4", 5, 0, 0, 2},
        PlanCase{"late_leading_picture_continues_a_copy", kLateLeading, {}, Shown(0, 0, 7), "c0:0-6", 7, 0, 0, 2},
        // Frame 2 decodes after frame 4's clean start: copying 0 1 3 would
        // show frame 3 where frame 2 belongs.
        PlanCase{"late_leading_picture_at_a_cut", kLateLeading, kFourIntraGroups, Shown(0, 0, 4) + Shown(1, 4, 4),
                 "c0:0-1 e2-3 c1:4-7", 6, 1, 1, 0},
        PlanCase{"late_leading_picture_left_out", kFourIntraGroups, kLateLeadingDroppable,
                 Shown(0, 0, 4) + Shown(1, 4, 3), "c0:0-3 c1:4-6", 7, 0, 1, 0},
        PlanCase{"black_padding", kFourIntraGroups, {}, Shown(0, 0, 4) + Shown(-1, 0, 4), "c0:0-3 e4-7", 4, 1, 1, 0},
        PlanCase{"camera_without_packets",
                 kFourIntraGroups,
                 {},
                 Shown(1, 0, 4) + Shown(0, 4, 4),
                 "e0-3 c0:4-7",
                 4,
                 1,
                 1,
                 0}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(CopiedShare, RoundsDownAndCountsInTheSingular) {
  CopyPlan plan;
  plan.copied_frames = 2;
  plan.reencoded_stretches = 1;
  plan.cuts = 1;
  EXPECT_EQ(cli::copying::CopiedShareLine(plan, 3), "copied 66% of the frames; re-encoded 1 stretch around 1 cut");
  plan.copied_frames = 0;
  plan.reencoded_stretches = 2;
  plan.cuts = 0;
  EXPECT_EQ(cli::copying::CopiedShareLine(plan, 3), "copied 0% of the frames; re-encoded 2 stretches around 0 cuts");
  plan.copied_frames = 3;
  EXPECT_EQ(cli::copying::CopiedShareLine(plan, 3), "copied 100% of the frames; re-encoded 2 stretches around 0 cuts");
}

}  // namespace

namespace {

// A conversation's cameras: any number of them, each copied from its own
// packets; a camera shown that the list does not hold is re-encoded.
TEST(CopyPlanOverCameras, CopiesFromEachOfManyCamerasByItsIndex) {
  const std::vector<std::vector<CodedPicture>> cameras = {Packets(kFourIntraGroups), Packets(kReordered),
                                                          Packets(kFourIntraGroups)};
  const std::vector<ShownPicture> shown =
      Shown(0, 0, 4) + Shown(2, 4, 4) + Shown(1, 8, 4) + Shown(3, 0, 2) + Shown(2, 2, 2);
  const CopyPlan plan = cli::copying::PlanCopies(shown, cameras);
  EXPECT_EQ(Described(plan), "c0:0-3 c2:4-7 c1:8-11 e12-15");
  EXPECT_EQ(plan.copied_frames, 12);
  EXPECT_EQ(plan.cuts, 4);
  EXPECT_EQ(plan.reorder_delay, 1);
}

}  // namespace
