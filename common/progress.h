// A progress line on standard error: percentage, frames, speed, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cli::common {

// Progress is shown only on a terminal, and never with --quiet.
bool ProgressWanted(bool quiet);

class Progress {
 public:
  Progress(std::string label, int64_t total, bool shown);
  ~Progress();
  // `done` of the total frames are through; redrawn a few times a second.
  void Update(int64_t done);
  // Clears the line.
  void Finish();

 private:
  std::string label_;
  int64_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace cli::common
