#include "timeline/placement_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/warnings.h"
#include "sound/sound_reader.h"
#include "timeline/control_clip.h"
#include "timeline/sound_sync.h"

namespace cli::timeline {
namespace {

// A match worth a warning is one that --sync takes (StandsOut) and
// stronger: a wrong warning costs more than a missed one.
constexpr double kClearScore = 0.7;
constexpr int kCheckThreads = 2;  // a minute of sound decodes in a few chunks

// "3.2", "-2", "0.033": the seconds as an option takes them, to the millisecond.
std::string OptionSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string value = text;
  while (value.back() == '0') value.pop_back();
  if (value.back() == '.') value.pop_back();
  return value == "-0" ? "0" : value;
}

// Where the sound clearly puts `other`, if elsewhere than `used` by more than a frame.
std::optional<double> ClearlyElsewhere(const std::vector<float>& reference, const std::vector<float>& other,
                                       double used, double frame) {
  if (reference.empty() || other.empty()) return std::nullopt;
  const SoundMatch match = MatchEnvelopes(reference, other);
  if (!StandsOut(match) || match.score < kClearScore) return std::nullopt;
  if (std::fabs(match.offset - used) <= std::max(frame, 0.002)) return std::nullopt;
  return match.offset;
}

std::string Advice(const InputNames& names, bool clip2, double used, double found) {
  const double moved = found - used;
  char line[1024];
  std::snprintf(line, sizeof line, "%s's sound matches %s's %.3f s %s than placed; %s",
                (clip2 ? names.clip2 : names.control).c_str(), names.clip1.c_str(), std::fabs(moved),
                moved > 0 ? "later" : "earlier", names.Give(clip2, OptionSeconds(found)).c_str());
  return line;
}

}  // namespace

std::string SoundAdvice::Options() const {
  std::string options;
  if (clip2_start) options = "--offset2 " + OptionSeconds(*clip2_start);
  if (control_start)
    options += (options.empty() ? "" : " ") + std::string("--offset-control ") + OptionSeconds(*control_start);
  return options.empty() ? options : options + " or --sync";
}

PClip OpenStartOfSound(const std::string& path, int audio_track, std::optional<sound::StreamTime> first_picture) {
  sound::SoundReaderOptions options;
  options.chunks.audio_track = audio_track;
  options.chunks.mix_to_mono = true;
  options.chunks.threads = kCheckThreads;
  options.first_picture = first_picture;
  // Its damage is told by the readers that read it through, if any.
  try {
    auto reader = std::make_unique<sound::SoundReader>(path, options);
    if (reader->samples() <= 0 || reader->sample_rate() <= 0) return PClip();
    return PClip(new ControlClip(path, VideoInfo{}, probe::FrameTimes{}, std::move(reader)));
  } catch (const std::runtime_error&) {
    return PClip();  // no sound to check by
  }
}

SoundAdvice CheckStartsBySound(const LineUp& line_up, IScriptEnvironment* env, IClip& clip1, IClip* clip2,
                               IClip* control) {
  auto envelope = [env](IClip* sound) {
    return std::async(std::launch::async, [env, sound] {
      return sound ? SoundEnvelope(*sound, env, kCheckedSeconds) : std::vector<float>();
    });
  };
  auto reading1 = envelope(&clip1), reading2 = envelope(clip2), reading_control = envelope(control);
  const std::vector<float> reference = reading1.get(), second = reading2.get(), own = reading_control.get();
  const double frame = static_cast<double>(line_up.fps.den) / static_cast<double>(line_up.fps.num);
  SoundAdvice advice;
  advice.clip2_start = ClearlyElsewhere(reference, second, line_up.clip2_start, frame);
  advice.control_start = ClearlyElsewhere(reference, own, line_up.control_start, frame);
  if (advice.clip2_start) common::WarnOnce(Advice(line_up.names, true, line_up.clip2_start, *advice.clip2_start));
  if (advice.control_start)
    common::WarnOnce(Advice(line_up.names, false, line_up.control_start, *advice.control_start));
  return advice;
}

}  // namespace cli::timeline
