#include "copying/copy_plan.h"

#include <algorithm>
#include <map>

#include "common/counted.h"

namespace cli::copying {
namespace {

// A group of pictures, from a keyframe to the next in decoding order; its
// leading pictures are those shown before its keyframe.
struct Group {
  int first_packet = 0, end_packet = 0;
  int start_frame = 0;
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
    bool leading = false;
    for (int p = start; p < end; ++p) leading = leading || packets[static_cast<size_t>(p)].frame < first.frame;
    groups.push_back(Group{start, end, first.frame, first.starts_clean && (!leading || first.leading_droppable)});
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
  return PlanCopies(shown, std::vector<std::vector<CodedPicture>>{cameras[0], cameras[1]});
}

CopyPlan PlanCopies(const std::vector<ShownPicture>& shown, const std::vector<std::vector<CodedPicture>>& cameras) {
  const int count = static_cast<int>(cameras.size());
  std::vector<std::vector<Group>> groups;
  std::vector<std::map<int, size_t>> group_at(cameras.size());  // by start frame
  for (const std::vector<CodedPicture>& packets : cameras) groups.push_back(GroupsOf(packets));
  for (size_t camera = 0; camera < cameras.size(); ++camera)
    for (size_t g = 0; g < groups[camera].size(); ++g)
      if (groups[camera][g].startable) group_at[camera][groups[camera][g].start_frame] = g;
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
    const bool camera_known = first.camera >= 0 && first.camera < count;
    const size_t camera = camera_known ? static_cast<size_t>(first.camera) : 0;
    for (int at = n; at < end;) {
      const int frame = first.frame + (at - n);
      const auto found = camera_known ? group_at[camera].find(frame) : std::map<int, size_t>::const_iterator();
      if (!camera_known || found == group_at[camera].end() || !groups[camera][found->second].startable) {
        add_reencoded(at++);
        continue;
      }
      // The longest run of packets from the clean start, in decoding order,
      // that shows every frame from it up to one within the stretch and no
      // other: decoding is causal, so any such run decodes as in the file.
      const std::vector<CodedPicture>& packets = cameras[camera];
      const Group& start = groups[camera][found->second];
      int kept = 0, highest = frame, end_packet = start.first_packet, copied_end = frame;
      for (int p = start.first_packet; p < static_cast<int>(packets.size()); ++p) {
        const int shown_frame = packets[static_cast<size_t>(p)].frame;
        if (shown_frame < frame) {
          if (p < start.end_packet) continue;  // a leading picture of the start, left out
          break;
        }
        highest = std::max(highest, shown_frame);
        if (highest >= end_frame) break;
        if (++kept == highest - frame + 1) {
          end_packet = p + 1;
          copied_end = highest + 1;
        }
      }
      PlannedStretch stretch;
      stretch.copied = true;
      stretch.first_output = at;
      stretch.frames = copied_end - frame;
      stretch.camera = first.camera;
      stretch.first_packet = start.first_packet;
      stretch.end_packet = end_packet;
      stretch.first_frame = frame;
      stretch.reorder_delay = ReorderDelay(packets, stretch);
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
         " around " + common::Counted(plan.cuts, "cut");
}

}  // namespace cli::copying
