#include "timeline/render_passes.h"

#include "common/counted.h"

namespace cli::timeline {

void RenderPasses::Count(int camera, const std::string& path, int planned, int from_plan, int off_plan) {
  reads_[camera] = Reads{path, planned, from_plan, off_plan};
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

}  // namespace cli::timeline
