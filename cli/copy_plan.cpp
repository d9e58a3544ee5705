#include "cli/copy_plan.h"

#include <algorithm>
#include <map>

#include "cli/counted.h"

namespace cli {
namespace {

// A group of pictures that can be copied on its own: its packets, from a
// clean start to the next, show file frames [first_frame, end_frame), the
// clean start's picture first.
struct CopyableGroup {
  int first_packet = 0, end_packet = 0;
  int first_frame = 0, end_frame = 0;
  int reorder_delay = 0;
};

// The groups of a camera that can be copied, by their first file frame.
std::map<int, CopyableGroup> CopyableGroupsOf(const std::vector<CodedPicture>& packets) {
  std::map<int, CopyableGroup> groups;
  const int count = static_cast<int>(packets.size());
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && !packets[static_cast<size_t>(end)].starts_clean) ++end;
    if (packets[static_cast<size_t>(start)].starts_clean) {
      CopyableGroup group{start, end, packets[static_cast<size_t>(start)].frame, 0, 0};
      int lowest = group.first_frame, highest = group.first_frame;
      for (int p = start; p < end; ++p) {
        lowest = std::min(lowest, packets[static_cast<size_t>(p)].frame);
        highest = std::max(highest, packets[static_cast<size_t>(p)].frame);
      }
      // Leading pictures (shown before the clean start) refer to the group
      // before; a gap or a repeat means pictures of other groups interleave.
      if (lowest == group.first_frame && highest - lowest + 1 == end - start) {
        group.end_frame = highest + 1;
        for (int p = start; p < end; ++p)
          group.reorder_delay =
              std::max(group.reorder_delay, (p - start) - (packets[static_cast<size_t>(p)].frame - lowest));
        groups[group.first_frame] = group;
      }
    }
    start = end;
  }
  return groups;
}

}  // namespace

CopyPlan PlanCopies(const std::vector<ShownPicture>& shown, const std::vector<CodedPicture> cameras[2]) {
  const std::map<int, CopyableGroup> groups[2] = {CopyableGroupsOf(cameras[0]), CopyableGroupsOf(cameras[1])};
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
    // The shown stretch from n: one camera, its frames in order.
    const ShownPicture first = shown[static_cast<size_t>(n)];
    int end = n + 1;
    if (first.camera >= 0)
      while (end < frames && shown[static_cast<size_t>(end)].camera == first.camera &&
             shown[static_cast<size_t>(end)].frame == first.frame + (end - n))
        ++end;
    for (int at = n; at < end;) {
      const std::map<int, CopyableGroup>* camera_groups =
          first.camera == 0 || first.camera == 1 ? &groups[first.camera] : nullptr;
      const int frame = first.frame + (at - n);
      const auto group = camera_groups ? camera_groups->find(frame) : std::map<int, CopyableGroup>::const_iterator();
      if (!camera_groups || group == camera_groups->end() || group->second.end_frame > first.frame + (end - n)) {
        add_reencoded(at++);
        continue;
      }
      const CopyableGroup& g = group->second;
      PlannedStretch* last = plan.stretches.empty() ? nullptr : &plan.stretches.back();
      if (last && last->copied && last->camera == first.camera && last->end_packet == g.first_packet &&
          last->first_output + last->frames == at) {
        last->frames += g.end_frame - g.first_frame;
        last->end_packet = g.end_packet;
        last->reorder_delay = std::max(last->reorder_delay, g.reorder_delay);
      } else {
        PlannedStretch stretch;
        stretch.copied = true;
        stretch.first_output = at;
        stretch.frames = g.end_frame - g.first_frame;
        stretch.camera = first.camera;
        stretch.first_packet = g.first_packet;
        stretch.end_packet = g.end_packet;
        stretch.first_frame = g.first_frame;
        stretch.reorder_delay = g.reorder_delay;
        plan.stretches.push_back(stretch);
      }
      plan.copied_frames += g.end_frame - g.first_frame;
      plan.reorder_delay = std::max(plan.reorder_delay, g.reorder_delay);
      at += g.end_frame - g.first_frame;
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
