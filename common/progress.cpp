/*
 * Redraws one terminal line in place and erases it at the end. Update sets drawn_, and Finish,
 * which the destructor also runs, clears the line only while that is set.
 */
#include "common/progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli::common {

bool ProgressWanted(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

Progress::Progress(std::string label, int64_t total, bool shown)
    : label_(std::move(label)), total_(total), shown_(shown), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and any with done at total_ pass the 200 ms limit, so the final state is drawn.
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(200) && done < total_) return;
  last_draw_ = now;
  drawn_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double fps = seconds > 0 ? done / seconds : 0;
  // Uses the average speed since construction: 300 of 900 frames in 10 s is 30 fps, leaving 600 /
  // 30 = 20 s.
  const long left = fps > 0 ? static_cast<long>((total_ - done) / fps) : 0;
  const int percent = total_ > 0 ? static_cast<int>(100 * done / total_) : 100;
  std::fprintf(stderr, "\r%s %3d%%  %lld/%lld frames  %.0f fps  %ld:%02ld left\033[K", label_.c_str(), percent,
               static_cast<long long>(done), static_cast<long long>(total_), fps, left / 60, left % 60);
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace cli::common
