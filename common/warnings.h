// Warnings on standard error, each text once per run however many of the
// readers of a file find it.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace cli::common {

// Prints "varnello: warning: TEXT" unless the same text was printed before.
// Safe from any thread.
void WarnOnce(const std::string& text);

}  // namespace cli::common

namespace cli::common {

// Lines on standard error said once among those who share this set: the
// several openings of one run that read the same files.
class SaidOnce {
 public:
  // Prints "varnello: LINE" unless this set printed it before. Safe from any thread.
  void Say(const std::string& line);

 private:
  std::mutex mutex_;
  std::set<std::string> said_;
};

}  // namespace cli::common
