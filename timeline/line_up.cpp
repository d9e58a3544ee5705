#include "timeline/line_up.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <string>

#include "common/warnings.h"
#include "frameserver/audio_dub_clip.h"
#include "generated/synthetic_clip.h"
#include "pictures/described_file.h"
#include "timeline/sound_sync.h"
#include "timeline/timeline.h"
#include "timeline/timeline_clip.h"

namespace cli::timeline {
namespace {

// Seconds to the microsecond, as a fraction.
probe::Fraction Micro(double seconds) { return {static_cast<int64_t>(std::llround(seconds * 1e6)), 1000000}; }

// How long a file lasts: its pictures, or its sound where it has none.
double SecondsOf(pictures::DescribedFile& clip) {
  const probe::Fraction duration = probe::Duration(clip.frame_times());
  if (!clip.frame_times().starts.empty()) return static_cast<double>(duration.num) / static_cast<double>(duration.den);
  const VideoInfo& vi = clip.GetVideoInfo();
  return vi.HasAudio() ? static_cast<double>(vi.num_audio_samples) / vi.audio_samples_per_second : 0;
}

// Why the output would have no frame, in one line: with --trim, the inputs
// share less than half a frame's time; otherwise clip1 lasts less than that.
std::string NoFrameReason(std::unique_ptr<pictures::DescribedFile> (&clips)[3], const double (&starts)[3],
                          const double (&ends)[3], int counted, const LineUp& line_up) {
  const double fps = static_cast<double>(line_up.fps.num) / static_cast<double>(line_up.fps.den);
  char text[128];
  if (line_up.coverage != Coverage::kShared) {
    std::snprintf(text, sizeof text, ": lasts %.3f s, less than half a frame at %g fps: the output would have no frame",
                  ends[0], fps);
    return clips[0]->path() + text;
  }
  std::string spans;
  for (int i = 0; i < counted; ++i) {
    if (i == 2 && clips[2]->path() == clips[0]->path() && starts[2] == starts[0]) continue;  // clip1's own sound
    std::snprintf(text, sizeof text, " %.3f to %.3f s", starts[i], ends[i]);
    spans += (i ? ", " : "") + clips[i]->path() + text;
  }
  std::snprintf(text, sizeof text, "less than half a frame's time at %g fps", fps);
  return "--trim leaves no frame: the inputs share " + std::string(text) + " (" + spans + ", on clip1's timeline)";
}

// Inputs a frame or two apart in length, as real pairs of cameras nearly
// always are: each shorter one is padded at its end (black, and silence
// where it has sound) to the longest, said in one line. Larger differences
// are left to the filter, which refuses them.
constexpr int kNearLength = 2;  // frames

void PadNearLengths(TimelineClip* (&placed)[3], const std::string (&paths)[3],
                    const frameserver::HandedFormat (&native_formats)[3], int counted) {
  int shortest = placed[0]->GetVideoInfo().num_frames, longest = shortest, longest_index = 0;
  for (int i = 1; i < counted; ++i) {
    const int frames = placed[i]->GetVideoInfo().num_frames;
    shortest = std::min(shortest, frames);
    if (frames > longest) longest = frames, longest_index = i;
  }
  if (longest == shortest || longest - shortest > kNearLength) return;
  for (int i = 0; i < counted; ++i) {
    const VideoInfo& vi = placed[i]->GetVideoInfo();
    const int missing = longest - vi.num_frames;
    if (missing == 0) continue;
    const bool sound = vi.HasAudio();
    placed[i]->PadTo(longest, native_formats[i]);
    if (i == 2 && paths[2] == paths[0]) continue;  // clip1's own sound, said with clip1
    std::fprintf(stderr, "varnello: %s is %d frame%s shorter than %s (%d frames): padded at its end with black%s\n",
                 paths[i].c_str(), missing, missing == 1 ? "" : "s", paths[longest_index].c_str(), longest,
                 sound ? " and silence" : "");
  }
}

// Where a control's sound covers less of the output than all of it, by
// more than a frame: the filter would take the rest as a pause and cut
// there. Refused, unless --pad asked for silence where an input has
// nothing, or only a tail shorter than a pause is missing: then said.
// `from` and `to` are the control's sound on the output's timeline, in
// seconds.
void CheckControlCoverage(const std::string& path, double from, double to, int frames, const LineUp& line_up) {
  const double frame = static_cast<double>(line_up.fps.den) / static_cast<double>(line_up.fps.num);
  const double length = frames * frame;
  if ((from <= frame && to >= length - frame) || line_up.control_may_end) return;
  char span[160];
  std::snprintf(span, sizeof span, "the control's sound covers %.3f to %.3f s of the output's 0.000 to %.3f s",
                std::max(from, 0.0), std::min(std::max(to, 0.0), length), length);
  if (line_up.coverage == Coverage::kClip1) {
    common::WarnOnce(path + ": " + span + ": the rest is taken as silence, a pause (--pad)");
    return;
  }
  // A tail too short to be a pause changes no cut: it is silence, said so.
  const double tail = length - std::max(to, 0.0);
  if (from <= frame && tail < line_up.shortest_pause) {
    char rest[96];
    std::snprintf(rest, sizeof rest, ": the last %.3f s, shorter than a pause (--psec %g), is taken as silence", tail,
                  line_up.shortest_pause);
    common::WarnOnce(path + ": " + span + rest);
    return;
  }
  throw std::runtime_error(path + ": " + span +
                           ": the rest would be taken as a pause; give a control as long as the cameras, or --pad "
                           "to take it as silence");
}

}  // namespace

void LineUpBySound(LineUp& line_up, IScriptEnvironment* env, IClip& clip1, IClip& clip2, IClip* control,
                   const std::string (&paths)[3]) {
  // The envelopes are read side by side: each reads its file's sound through.
  auto envelope = [env](IClip* sound) {
    return std::async(std::launch::async, [env, sound] { return SoundEnvelope(*sound, env); });
  };
  auto reading1 = envelope(&clip1), reading2 = envelope(&clip2);
  auto reading_control = control ? envelope(control) : std::future<std::vector<float>>();
  const std::vector<float> reference = reading1.get();
  const std::vector<float> second = reading2.get();
  const std::vector<float> control_envelope = control ? reading_control.get() : std::vector<float>();
  auto find = [&](const std::vector<float>& other, const std::string& name, const std::string& path,
                  std::optional<double> stamped) {
    const SoundMatch match = MatchEnvelopes(reference, other, stamped);
    char line[1024];
    if (!StandsOut(match)) {
      const std::string instead = line_up.offsets_by_hand
                                      ? std::string("give --offset") + (name == "clip2" ? "2" : "-control") + " by hand"
                                      : "without --sync it is placed by its timecode or time reference";
      std::snprintf(line, sizeof line,
                    "--sync: no match of the sound of %s with %s's stands out (best %.2f at %.3f s, %.2f at "
                    "%.3f s); %s",
                    path.c_str(), paths[0].c_str(), match.score, match.offset, match.next_score, match.next_offset,
                    instead.c_str());
      throw std::runtime_error(line);
    }
    std::snprintf(line, sizeof line, "varnello: --sync: %s starts %.3f s %s clip1 (match %.2f, %.2f elsewhere%s)\n",
                  name.c_str(), std::fabs(match.offset), match.offset < 0 ? "before" : "after", match.score,
                  match.next_score, stamped ? ", near its timecode's start" : "");
    if (line_up.tell_placing) std::fputs(line, stderr);
    return match.offset;
  };
  line_up.clip2_start = find(second, "clip2", paths[1], line_up.clip2_stamped);
  if (control) {
    line_up.control_start = find(control_envelope, "the control", paths[2], line_up.control_stamped);
    line_up.control_is_placed = true;
  }
}

Inputs PlaceInputs(std::unique_ptr<pictures::DescribedFile> (&clips)[3], const LineUp& line_up) {
  const bool control_has_video = clips[2]->GetVideoInfo().HasVideo();
  const double starts[3] = {0, line_up.clip2_start, line_up.control_start};
  double ends[3];
  for (int i = 0; i < 3; ++i) ends[i] = starts[i] + SecondsOf(*clips[i]);
  // Every input counts towards the shared time, a control of sound alone too.
  const int counted = 3;
  double first = 0, last = ends[0];
  if (line_up.coverage == Coverage::kShared)
    for (int i = 0; i < counted; ++i) first = std::max(first, starts[i]), last = std::min(last, ends[i]);
  const int frames = std::max(FramesCovering(Micro(last - first), line_up.fps), 0);
  if (frames == 0) throw std::runtime_error(NoFrameReason(clips, starts, ends, counted, line_up));

  const VideoInfo& control_info = clips[2]->GetVideoInfo();
  const double control_sound_seconds =
      static_cast<double>(control_info.num_audio_samples) / control_info.audio_samples_per_second;
  Inputs inputs;
  inputs.control_file_samples = control_info.num_audio_samples;
  inputs.control_file_rate = control_info.audio_samples_per_second;
  TimelineClip* placed[3];
  frameserver::HandedFormat native_formats[3];  // black frames are in the format each source's frames are
  std::string paths[3];
  for (int i = 0; i < 3; ++i) {
    paths[i] = clips[i]->path();
    const probe::FrameTimes times = clips[i]->frame_times();
    native_formats[i] = clips[i]->native_format();
    inputs.starts[i] = Micro(starts[i] - first);
    inputs.tolerances[i] = {times.tolerance.num * times.tick.num, times.tolerance.den * times.tick.den};
    placed[i] = new TimelineClip(PClip(clips[i].release()), times, line_up.fps, inputs.starts[i]);
  }
  inputs.clip1 = placed[0];
  inputs.clip2 = placed[1];
  PClip control(placed[2]);
  for (int i = 0; i < 3; ++i) {
    if (line_up.coverage == Coverage::kClip1) placed[i]->PadTo(frames, native_formats[i]);
    if (line_up.coverage != Coverage::kOwnLengths) placed[i]->Trim(frames);
  }
  if (line_up.coverage == Coverage::kOwnLengths)
    PadNearLengths(placed, paths, native_formats, control_has_video ? 3 : 2);
  CheckControlCoverage(paths[2], starts[2] - first, starts[2] - first + control_sound_seconds,
                       inputs.clip1->GetVideoInfo().num_frames, line_up);
  if (!control_has_video) {
    // As a script would: a blank clip of the output's length and rate, dubbed.
    VideoInfo blank = inputs.clip1->GetVideoInfo();
    blank.audio_samples_per_second = 0;
    control = new frameserver::AudioDubClip(new generated::SyntheticClip(blank, 0), control);
  }
  inputs.control = control;
  return inputs;
}

}  // namespace cli::timeline
