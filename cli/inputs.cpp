/*
 * Opens the two cameras and the control, checks that they hold what is needed, and places them on
 * one timeline. Bad options are rejected before any file is opened, since opening indexes a whole
 * file. Files are then opened on parallel threads, and every result is collected before a failure
 * is thrown. After that, the timeline's rate and the start offsets, given or found by sound, are
 * gathered in a LineUp, which PlaceInputs uses to build the clips returned.
 */
#include "cli/inputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>

#include "cli/ffms_clip.h"
#include "cli/line_up.h"
#include "cli/timeline_clip.h"
#include "cli/timeline.h"
#include "frameserver/host_error.h"

namespace cli {
namespace {

void RequireVideo(FfmsClip& clip) {
  if (!clip.GetVideoInfo().HasVideo()) throw std::runtime_error(clip.path() + ": has no video track");
}

// The const_cast lets VariableRateNotes, which sees the clips as const, ask for the nominal rate.
Fraction NominalRate(const FfmsClip& clip) {
  const VideoInfo& vi = const_cast<FfmsClip&>(clip).GetVideoInfo();
  return {vi.fps_numerator, vi.fps_denominator};
}

// Whole rates print plainly, as "25 fps"; others also show the exact fraction: 30000/1001 gives
// "29.970 fps (30000/1001)".
std::string RateText(Fraction fps) {
  char text[64];
  if (fps.den == 1)
    std::snprintf(text, sizeof text, "%lld fps", static_cast<long long>(fps.num));
  else
    std::snprintf(text, sizeof text, "%.3f fps (%lld/%lld)", static_cast<double>(fps.num) / fps.den,
                  static_cast<long long>(fps.num), static_cast<long long>(fps.den));
  return text;
}

// One line for each file whose frame durations vary, once per file.
std::vector<std::string> VariableRateNotes(const std::unique_ptr<FfmsClip> (&clips)[3], Fraction fps) {
  std::vector<std::string> notes;
  std::set<std::string> seen;
  for (const auto& clip : clips) {
    const FrameRhythm rhythm = RhythmOf(clip->frame_times(), NominalRate(*clip));
    // A path enters seen only when its clip is variable, so a file that serves as both clip1 and
    // control gives one note.
    if (!rhythm.variable || !seen.insert(clip->path()).second) continue;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: variable frame rate (frames of %.0f to %.0f ms); placed by its timestamps on the "
                  "output's %s timeline",
                  clip->path().c_str(), rhythm.shortest_ms, rhythm.longest_ms, RateText(fps).c_str());
    notes.push_back(line);
  }
  return notes;
}

}  // namespace

Inputs OpenInputs(const InputOptions& options) {
  // An empty fps leaves given_fps at its default, which is not used: the rate then comes from
  // clip1 further down.
  const Fraction given_fps = options.fps.empty() ? Fraction{} : ParseRate(options.fps);
  if (options.trim && options.pad) throw std::invalid_argument("--trim and --pad exclude each other");
  if (options.sync && (options.offset2 || options.offset_control))
    throw std::invalid_argument("--sync finds the offsets itself: give either --sync or --offset2/--offset-control");
  SourceOptions video;
  video.pixel_type = PixelTypeNamed(options.pixel_type);
  if (!video.pixel_type) throw std::invalid_argument("unknown pixel type " + options.pixel_type);
  video.sequential = options.in_order;
  // Only clip1's sound can reach the output. clip2's is never used: the
  // filter gets clip2 without sound, so that cameras whose sound formats
  // differ are accepted.
  video.read_audio = false;
  // Copied before without_audio is set below, so that setting reaches clip2 and the sound readers
  // but not clip1.
  SourceOptions first = video;
  first.read_audio = options.clip1_sound;
  first.audio_track = options.audio_track;
  video.without_audio = true;
  SourceOptions sound = video;
  sound.mix_to_mono = true;
  sound.read_audio = true;
  sound.sequential = false;
  const std::string& control_path = options.control.empty() ? options.clip1 : options.control;
  // The audio_track option belongs to clip1's file, so it applies to the control only when both
  // are the same path. A separate control file keeps the default track.
  if (control_path == options.clip1) sound.audio_track = options.audio_track;

  // Indexing reads each file through: the three are indexed side by side.
  auto open = [](const std::string& path, const SourceOptions& source) {
    // Path and options are captured by value because the thread outlives this call's references.
    // std::launch::async makes each opening start at once instead of waiting for get().
    return std::async(std::launch::async, [path, source] { return std::make_unique<FfmsClip>(path, source); });
  };
  auto opening1 = open(options.clip1, first);
  auto opening2 = open(options.clip2, video);
  auto opening_control = open(control_path, sound);
  // --sync matches the cameras' own sound too, read as the control's is.
  const bool sync_clip1_sound = options.sync && control_path != options.clip1;
  // sound may already carry clip1's audio_track when clip1 is also the control, so both copies set
  // their own: clip1's choice must not leak into clip2.
  SourceOptions sound1 = sound, sound2 = sound;
  sound1.audio_track = options.audio_track;
  sound2.audio_track = 1;
  std::future<std::unique_ptr<FfmsClip>> opening_sound1, opening_sound2;
  if (sync_clip1_sound) opening_sound1 = open(options.clip1, sound1);
  if (options.sync) opening_sound2 = open(options.clip2, sound2);
  // Failures are reported in the order of the arguments.
  std::unique_ptr<FfmsClip> clips[3];
  std::exception_ptr failure;
  int index = 0;
  // get() is called on every future even after one has failed, so no thread is still running when
  // the error is thrown. Only the first exception is kept.
  for (auto* opening : {&opening1, &opening2, &opening_control}) {
    try {
      clips[index] = opening->get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ++index;
  }
  std::unique_ptr<FfmsClip> sounds[2];
  index = 0;
  for (auto* opening : {&opening_sound1, &opening_sound2}) {
    try {
      // Without --sync these futures were never started, and get() on an invalid future is
      // undefined. The matching entry in sounds then stays null.
      if (opening->valid()) sounds[index] = opening->get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ++index;
  }
  if (failure) std::rethrow_exception(failure);
  // Once each: clip1's file is opened twice when it is the control too.
  std::set<std::string> warnings;
  for (const auto& clip : clips)
    for (const std::string& warning : clip->warnings())
      if (warnings.insert(warning).second) std::fprintf(stderr, "varnello: warning: %s\n", warning.c_str());

  // Plain pointers without ownership, taken before the array goes to PlaceInputs because
  // inputs.files is filled from them afterwards. None is null here, as a failed opening has
  // already thrown.
  FfmsClip* clip1 = clips[0].get();
  FfmsClip* clip2 = clips[1].get();
  FfmsClip* control = clips[2].get();
  RequireVideo(*clip1);
  RequireVideo(*clip2);
  if (!control->GetVideoInfo().HasAudio()) throw std::runtime_error(control_path + ": has no audio track");
  if (options.scale) clip2->ScaleTo(clip1->GetVideoInfo().width, clip1->GetVideoInfo().height);

  // One timeline at clip1's rate (or the one asked for): every input is
  // placed on it by its timestamps, where it starts relative to clip1.
  LineUp line_up;
  // Without --fps the output takes the rate measured from clip1's frame times, which can differ
  // from the nominal rate in its header.
  line_up.fps = options.fps.empty() ? RhythmOf(clip1->frame_times(), NominalRate(*clip1)).rate : given_fps;
  for (const std::string& note : VariableRateNotes(clips, line_up.fps))
    std::fprintf(stderr, "varnello: %s\n", note.c_str());
  line_up.clip2_start = options.offset2.value_or(0);
  line_up.control_start = options.offset_control.value_or(0);
  // Keeps an explicit control offset of 0 apart from no offset at all; control_start is 0 in both
  // cases.
  line_up.control_is_placed = options.offset_control.has_value();
  // Both starts are still 0 here, since --sync together with a given offset was refused above.
  // sounds[1] is set whenever --sync is on, but sounds[0] only when clip1 is not the control.
  if (options.sync) {
    if (!sounds[1]->GetVideoInfo().HasAudio())
      throw std::runtime_error(options.clip2 + ": has no audio track to match with --sync");
    if (sync_clip1_sound && !sounds[0]->GetVideoInfo().HasAudio())
      throw std::runtime_error(options.clip1 + ": has no audio track to match with --sync");
    frameserver::ScriptEnvironment env;
    const std::string paths[3] = {options.clip1, options.clip2, control_path};
    // When clip1 is the control, its sound is already open as control and stands in for sounds[0].
    // The null third clip then says that there is no separate control to match.
    LineUpBySound(line_up, &env, sync_clip1_sound ? *sounds[0] : *control, *sounds[1],
                  sync_clip1_sound ? control : nullptr, paths);
  }
  line_up.coverage = options.trim ? Coverage::kShared : options.pad ? Coverage::kClip1 : Coverage::kOwnLengths;
  // Clip1's tags describe the output's picture. For RGB only matrix and range are replaced;
  // primaries, transfer and rotation stay as clip1 has them.
  PictureTags tags = clip1->picture_tags();
  if (options.pixel_type == "RGB24" || options.pixel_type == "RGB32") {
    // The writer turns RGB into YUV by BT.601 at limited range.
    tags.matrix = 6;  // AVCOL_SPC_SMPTE170M
    tags.range = 1;
  }
  Inputs inputs = PlaceInputs(clips, line_up);
  // These casts are unchecked: PlaceInputs must return TimelineClip objects in both clip1 and
  // clip2.
  inputs.placed[0] = static_cast<TimelineClip*>(inputs.clip1.get());
  inputs.placed[1] = static_cast<TimelineClip*>(inputs.clip2.get());
  inputs.files[0] = clip1;
  inputs.files[1] = clip2;
  inputs.clip1_tags = tags;
  inputs.paths = {options.clip1, options.clip2, control_path};
  return inputs;
}

}  // namespace cli
