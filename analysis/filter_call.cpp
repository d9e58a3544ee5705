#include "analysis/filter_call.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "analysis/threshold.h"
#include "filter/check_message.h"
#include "frameserver/host_error.h"

namespace cli::analysis {
namespace {

// What to try when the filter refuses the inputs with one of these.
struct Hint {
  const char* check;  // the message's format
  const char* hint;
};
constexpr Hint kHints[] = {
    {varnello::check::kDifferentLength,
     "--trim cuts every input to the time they all cover; --pad covers clip1's whole length, showing the other camera where one has no picture"},
    {varnello::check::kUnequalSize, "--scale fits clip2 into clip1's frame"},
};

// The filter counts a pause in whole frames of clip1, two at least.
constexpr int kFewestPauseFrames = 2;

// What "psec is too short" comes from: how many frames psec is at clip1's
// rate, which --fps may have set, and the least psec that this rate takes.
std::string PsecInFrames(const VideoInfo& clip1, const Tuning& tuning) {
  const double psec = tuning.psec.value_or(varnello::kDefaultPsec);
  const double fps = static_cast<double>(clip1.fps_numerator) / clip1.fps_denominator;
  // The least psec to three significant digits that the filter, which takes
  // it as a float, counts as enough frames.
  const double least = kFewestPauseFrames / fps;
  const double step = std::pow(10.0, std::floor(std::log10(least)) - 2);
  double enough = std::ceil(least / step) * step;
  while (static_cast<double>(static_cast<float>(enough)) * fps < kFewestPauseFrames) enough += step;
  char text[256];
  std::snprintf(text, sizeof text,
                ": %g s is %.3g frames at %g fps, the output's rate, and a pause takes at least %d whole frames; "
                "give --psec %g or more, or a higher --fps",
                psec, psec * fps, fps, kFewestPauseFrames, enough);
  return text;
}

}  // namespace

PClip CallVarnello(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2, const PClip& control,
                   const Tuning& tuning, const std::string& sound_options) {
  std::vector<frameserver::NamedArgument> named;
  if (tuning.psec) named.push_back({varnello::parameter::kPsec, *tuning.psec});
  if (tuning.plevel) named.push_back({varnello::parameter::kPlevel, *tuning.plevel});
  if (tuning.switchat) named.push_back({varnello::parameter::kSwitchat, *tuning.switchat});
  try {
    return env.Invoke(varnello::kFunctionName, {clip1, clip2, control}, named).AsClip();
  } catch (const frameserver::HostError& e) {
    std::string message = e.what();
    for (const Hint& hint : kHints)
      if (message == varnello::CheckMessage(hint.check)) message += std::string("\nhint: ") + hint.hint;
    if (message.rfind(varnello::CheckMessage(varnello::check::kDifferentLength), 0) == 0 && !sound_options.empty())
      message += "; or, as the sound lines them up, " + sound_options;
    const VideoInfo& vi = clip1->GetVideoInfo();
    if (message == varnello::construction::kPsecTooShort && vi.fps_numerator > 0 && vi.fps_denominator > 0)
      message += PsecInFrames(vi, tuning);
    throw std::runtime_error(message);
  }
}

std::string DescribeTuning(const Tuning& tuning) {
  char text[128];
  std::snprintf(text, sizeof text, "psec %g, %s, switchat %d", tuning.psec.value_or(varnello::kDefaultPsec),
                DescribePlevel(tuning.plevel.value_or(varnello::kDefaultPlevel)).c_str(),
                tuning.switchat.value_or(varnello::kDefaultSwitchat));
  return text;
}

}  // namespace cli::analysis
