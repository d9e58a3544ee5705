#include "cli/copy_plan.h"

#include <algorithm>
#include <map>

#include "cli/counted.h"

namespace cli {
namespace {

// A group of pictures, from a keyframe to the next in decoding order:
// its own pictures (the clean start's and those shown after it) are file
// frames [start_frame, own_end); its leading ones [start_frame - leading,
// start_frame).
struct Group {
  int first_packet = 0, end_packet = 0;
  int start_frame = 0, own_end = 0, leading = 0;
  bool copyable = false;  // its pictures each a whole range as above
  // A copy may start with it: a clean start, without leading pictures or
  // with ones that may be left out.
  bool startable = false;
};

std::vector<Group> GroupsOf(const std::vector<CodedPicture>& packets) {
  std::vector<Group> groups;
  const int count = static_cast<int>(packets.size());
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && !packets[static_cast<size_t>(end)].keyframe) ++end;
    const CodedPicture& first = packets[static_cast<size_t>(start)];
    Group group;
    group.first_packet = start;
    group.end_packet = end;
    group.start_frame = first.frame;
    int own_lowest = first.frame, own_highest = first.frame, own = 0;
    int leading_lowest = first.frame, leading_highest = first.frame - 1;
    for (int p = start; p < end; ++p) {
      const int frame = packets[static_cast<size_t>(p)].frame;
      if (frame >= first.frame) {
        own_lowest = std::min(own_lowest, frame);
        own_highest = std::max(own_highest, frame);
        ++own;
      } else {
        leading_lowest = std::min(leading_lowest, frame);
        leading_highest = std::max(leading_highest, frame);
        ++group.leading;
      }
    }
    group.own_end = own_highest + 1;
    // A gap or a repeat means pictures of other groups interleave.
    group.copyable = own_highest - own_lowest + 1 == own &&
                     (group.leading == 0 ||
                      (leading_highest == first.frame - 1 && leading_highest - leading_lowest + 1 == group.leading));
    group.startable = group.copyable && first.starts_clean && (group.leading == 0 || first.leading_droppable);
    groups.push_back(group);
    start = end;
  }
  return groups;
}

// How many packets at most a picture of the copy is decoded ahead of being shown.
int ReorderDelay(const std::vector<CodedPicture>& packets, const PlannedStretch& copy) {
  int delay = 0, order = 0;
  for (int p = copy.first_packet; p < copy.end_packet; ++p) {
    const int frame = packets[static_cast<size_t>(p)].frame;
    if (frame < copy.first_frame) continue;  // left out
    delay = std::max(delay, order++ - (frame - copy.first_frame));
  }
  return delay;
}

}  // namespace

CopyPlan PlanCopies(const std::vector<ShownPicture>& shown, const std::vector<CodedPicture> cameras[2]) {
  const std::vector<Group> groups[2] = {GroupsOf(cameras[0]), GroupsOf(cameras[1])};
  std::map<int, size_t> group_at[2];  // by start frame
  for (int camera = 0; camera < 2; ++camera)
    for (size_t g = 0; g < groups[camera].size(); ++g)
      if (groups[camera][g].copyable) group_at[camera][groups[camera][g].start_frame] = g;
  CopyPlan plan;
  const int frames = static_cast<int>(shown.size());
  for (int n = 1; n < frames; ++n)
    if (shown[static_cast<size_t>(n)].camera != shown[static_cast<size_t>(n - 1)].camera) ++plan.cuts;
  auto add_reencoded = [&](int n) {
    if (!plan.stretches.empty() && !plan.stretches.back().copied) {
      ++plan.stretches.back().frames;
      return;
    }
    PlannedStretch stretch;
    stretch.first_output = n;
    stretch.frames = 1;
    plan.stretches.push_back(stretch);
    ++plan.reencoded_stretches;
  };
  int n = 0;
  while (n < frames) {
    // The shown stretch from n: one camera, its frames in order, up to file frame last_frame.
    const ShownPicture first = shown[static_cast<size_t>(n)];
    int end = n + 1;
    if (first.camera >= 0)
      while (end < frames && shown[static_cast<size_t>(end)].camera == first.camera &&
             shown[static_cast<size_t>(end)].frame == first.frame + (end - n))
        ++end;
    const int end_frame = first.frame + (end - n);
    const bool camera_known = first.camera == 0 || first.camera == 1;
    for (int at = n; at < end;) {
      const int frame = first.frame + (at - n);
      const auto found = camera_known ? group_at[first.camera].find(frame) : std::map<int, size_t>::const_iterator();
      if (!camera_known || found == group_at[first.camera].end() || !groups[first.camera][found->second].startable ||
          groups[first.camera][found->second].own_end > end_frame) {
        add_reencoded(at++);
        continue;
      }
      const std::vector<Group>& camera_groups = groups[first.camera];
      size_t last = found->second;
      int copied_end = camera_groups[last].own_end;
      // The groups after it, their leading pictures continuing where it ends.
      while (last + 1 < camera_groups.size()) {
        const Group& next = camera_groups[last + 1];
        if (!next.copyable || next.start_frame - next.leading != copied_end || next.own_end > end_frame) break;
        copied_end = next.own_end;
        ++last;
      }
      PlannedStretch stretch;
      stretch.copied = true;
      stretch.first_output = at;
      stretch.frames = copied_end - frame;
      stretch.camera = first.camera;
      stretch.first_packet = camera_groups[found->second].first_packet;
      stretch.end_packet = camera_groups[last].end_packet;
      stretch.first_frame = frame;
      stretch.reorder_delay = ReorderDelay(cameras[first.camera], stretch);
      plan.stretches.push_back(stretch);
      plan.copied_frames += stretch.frames;
      plan.reorder_delay = std::max(plan.reorder_delay, stretch.reorder_delay);
      at += stretch.frames;
    }
    n = end;
  }
  return plan;
}

std::string CopiedShareLine(const CopyPlan& plan, int frames) {
  const int64_t percent = frames > 0 ? static_cast<int64_t>(plan.copied_frames) * 100 / frames : 0;
  return "copied " + std::to_string(percent) + "% of the frames; re-encoded " +
         (plan.reencoded_stretches == 1 ? std::string("1 stretch")
                                        : std::to_string(plan.reencoded_stretches) + " stretches") +
         " around " + Counted(plan.cuts, "cut");
}

}  // namespace cli
