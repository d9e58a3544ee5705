// The editors run for a test: a project opened and saved again by Shotcut
// or Kdenlive on a virtual display of its own (tests/support/virtual-display).
#pragma once

#include <string>

namespace testing_support {

// Runs Shotcut with a home and settings of its own under `folder`, opens
// `project`, saves it with Ctrl+S (again until it is saved) and quits it.
// Returns "" once saved, else the log of what failed.
std::string OpenAndSaveInShotcut(const std::string& folder, const std::string& project);

// Opens `project` in Kdenlive on a virtual display, with `work` as its
// home, and saves it as `saved`, its output in `log`. Returns "" once
// saved, else the log.
std::string SaveInKdenlive(const std::string& project, const std::string& saved, const std::string& work,
                           const std::string& log);

// Whether `program` is an executable in a folder of the PATH.
bool OnPath(const std::string& program);

}  // namespace testing_support
