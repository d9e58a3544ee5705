/*
 * Holds what the render and its cameras share across the two passes: the callbacks that begin the
 * second, the requests to plan for each camera, and its read counts. EndRecording runs the
 * callbacks, and a camera's callback reads planned_only() there, so PlanOnly has to come before
 * EndRecording. The reports are built from the latest counts.
 */
#include "timeline/render_passes.h"

#include "common/counted.h"

namespace cli::timeline {

void RenderPasses::EndRecording() {
  // Cleared before the callbacks run, so they already see the second pass. They run under the
  // lock, in order of registration: one that called OnSecondPass or Forget would deadlock, and a
  // Forget from another thread waits until they are done.
  recording_ = false;
  std::lock_guard<std::mutex> lock(starts_mutex_);
  for (const auto& start : second_pass_starts_) start.second();
}

int RenderPasses::OnSecondPass(std::function<void()> start) {
  std::lock_guard<std::mutex> lock(starts_mutex_);
  // Numbers start at 1 and are not reused, so Forget(0) removes nothing.
  second_pass_starts_[++registered_] = std::move(start);
  return registered_;
}

void RenderPasses::Forget(int registered) {
  std::lock_guard<std::mutex> lock(starts_mutex_);
  second_pass_starts_.erase(registered);
}

void RenderPasses::PlanOnly(int camera, std::vector<bool> requests) {
  const size_t at = static_cast<size_t>(camera);
  // Cameras skipped over get an empty list, which reads as not given: a first call for camera 2
  // leaves 0 and 1 empty.
  if (planned_only_.size() <= at) planned_only_.resize(at + 1);
  planned_only_[at] = std::move(requests);
}

const std::vector<bool>& RenderPasses::planned_only(int camera) const {
  // Static, as the caller gets a reference that must outlive this call.
  static const std::vector<bool> none;
  const size_t at = static_cast<size_t>(camera);
  return at < planned_only_.size() ? planned_only_[at] : none;
}

void RenderPasses::Count(int camera, const std::string& path, int planned, int from_plan, int off_plan, int decoded) {
  const size_t at = static_cast<size_t>(camera);
  if (reads_.size() <= at) reads_.resize(at + 1);
  // Replaces the earlier counts, since each call brings running totals: 1 and then 2 frames leave
  // 2, not 3.
  reads_[at] = Reads{path, planned, from_plan, off_plan, decoded};
}

std::vector<std::string> RenderPasses::OffPlanWarnings() const {
  std::vector<std::string> warnings;
  for (const Reads& reads : reads_)
    if (reads.off_plan > 0)
      warnings.push_back(reads.path + ": " + common::Counted(reads.off_plan, "frame") +
                         (reads.off_plan == 1 ? " was" : " were") + " asked for off the plan and decoded on request");
  return warnings;
}

std::vector<std::string> RenderPasses::PlanReport() const {
  std::vector<std::string> lines;
  for (const Reads& reads : reads_)
    if (!reads.path.empty())
      lines.push_back(reads.path + ": " + common::Counted(reads.planned, "frame") + " planned, " +
                      std::to_string(reads.from_plan) + " decoded ahead, " + std::to_string(reads.off_plan) +
                      " off the plan");
  return lines;
}

std::vector<std::string> RenderPasses::DecodeReport() const {
  std::vector<std::string> lines;
  // Frames handed out are the planned and the off-plan ones together: 90 and 10 make 100.
  for (const Reads& reads : reads_)
    if (!reads.path.empty())
      lines.push_back(reads.path + ": " + common::Counted(reads.decoded, "picture") + " decoded for " +
                      common::Counted(reads.from_plan + reads.off_plan, "frame"));
  return lines;
}

}  // namespace cli::timeline
