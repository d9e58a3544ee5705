// An option's value as the command line may give it: each of the command's
// number parsers takes the text or refuses it with std::invalid_argument,
// and what it takes is within the range it promises and holds in the
// arithmetic that follows it (a plot's window of an hour's frames).
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "analysis/threshold.h"
#include "common/option_numbers.h"
#include "plot/timeline_plot.h"
#include "probe/frame_times.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

template <typename Parse>
void Try(Parse parse) {
  try {
    parse();
  } catch (const std::invalid_argument&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Require(cli::common::DecimalLength(text) <= text.size());

  Try([&] {
    const double seconds = cli::common::ParseSeconds(text);
    Require(std::isfinite(seconds) && std::fabs(seconds) <= cli::common::kMostOptionSeconds);
  });
  for (const auto& [least, most] : {std::pair{INT_MIN, INT_MAX}, std::pair{1, INT_MAX}, std::pair{0, 51}})
    Try([&, least = least, most = most] {
      const int value = cli::common::ParseWholeNumber(text, least, most);
      Require(value >= least && value <= most);
    });
  Try([&] {
    const cli::probe::Fraction rate = cli::probe::ParseRate(text);
    Require(rate.num >= 1 && rate.num <= 1000000 && rate.den >= 1 && rate.den <= 1000000);
  });
  Try([&] {
    const cli::analysis::ThresholdChoice choice = cli::analysis::ParsePlevel(text);
    Require(choice.kind == cli::analysis::ThresholdChoice::Kind::kAuto ||
            (choice.plevel >= 0 && choice.plevel <= cli::analysis::kMaxPlevel));
  });
  Try([&] {
    const cli::analysis::ThresholdChoice choice = cli::analysis::ParseThreshold(text);
    if (choice.kind == cli::analysis::ThresholdChoice::Kind::kAuto) return;
    Require(std::isfinite(choice.dbfs));
    const int plevel = cli::analysis::PlevelOfDbfs(choice.dbfs);
    Require(plevel >= 0 && plevel <= cli::analysis::kMaxPlevel);
  });
  Try([&] {
    const double from = cli::plot::ParseTimePosition(text);
    Require(std::isfinite(from) && from >= 0);
    // A window of an hour at 25 fps from there, and up to there.
    for (const auto& [start, end] : {std::pair{from, -1.0}, std::pair{-1.0, from}, std::pair{0.0, from}})
      Try([&, start = start, end = end] {
        const cli::plot::FrameWindow window = cli::plot::WindowOf(start, end, 90000, 25, 1);
        Require(window.first >= 0 && window.first < window.end && window.end <= 90000);
      });
  });
  return 0;
}
