#include "timeline/inputs.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/warnings.h"
#include "containers/container_description.h"
#include "frameserver/host_environment.h"
#include "frameserver/host_error.h"
#include "index/ffms_input_guards.h"
#include "pictures/ffms_clip.h"
#include "probe/camera_pictures.h"
#include "probe/frame_times.h"
#include "probe/media_probe.h"
#include "timeline/camera_match.h"
#include "timeline/control_clip.h"
#include "timeline/line_up.h"
#include "timeline/output_sound.h"
#include "timeline/placement_check.h"
#include "timeline/recording_camera.h"
#include "timeline/timecode_line_up.h"
#include "timeline/timeline_clip.h"

namespace cli::timeline {
namespace {

void RequireVideo(pictures::CameraFile& clip) {
  if (!clip.GetVideoInfo().HasVideo())
    throw std::runtime_error(clip.path() + ": has no video (a camera's file must have pictures)");
}

probe::Fraction NominalRate(const pictures::DescribedFile& clip) {
  const VideoInfo& vi = const_cast<pictures::DescribedFile&>(clip).GetVideoInfo();
  return {vi.fps_numerator, vi.fps_denominator};
}

std::string RateText(probe::Fraction fps) {
  char text[64];
  if (fps.den == 1)
    std::snprintf(text, sizeof text, "%lld fps", static_cast<long long>(fps.num));
  else
    std::snprintf(text, sizeof text, "%.3f fps (%lld/%lld)", static_cast<double>(fps.num) / fps.den,
                  static_cast<long long>(fps.num), static_cast<long long>(fps.den));
  return text;
}

// One line for each file whose frame durations vary, once per file.
std::vector<std::string> VariableRateNotes(const std::unique_ptr<pictures::DescribedFile> (&clips)[3],
                                           probe::Fraction fps) {
  std::vector<std::string> notes;
  std::set<std::string> seen;
  for (const auto& clip : clips) {
    const probe::FrameRhythm rhythm = probe::RhythmOf(clip->frame_times(), NominalRate(*clip));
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

// Whether the file has a video track, as FFMS2 would index one.
bool HasVideoTrack(const std::string& path) {
  const std::vector<probe::ProbedStream>& streams = probe::ProbeMedia(path)->streams;
  return std::any_of(streams.begin(), streams.end(),
                     [](const probe::ProbedStream& stream) { return stream.type == AVMEDIA_TYPE_VIDEO; });
}

// Sample 0 of a file's sound is at its first picture.
sound::StreamTime FirstPictureOf(const pictures::CameraFile& clip) {
  return {clip.first_picture_ticks(), clip.frame_times().tick.num, clip.frame_times().tick.den};
}

// A control file of its own: its pictures described (when it has any), its sound through SoundReader.
std::unique_ptr<ControlClip> OpenSeparateControl(const std::string& path, const pictures::SourceOptions& video,
                                                 bool exact, const sound::ChannelRequest& channels, bool keep_decoded,
                                                 const InputNames& names) {
  if (!HasVideoTrack(path)) {
    index::RequireRegularFile(path);
    return std::make_unique<ControlClip>(path, VideoInfo{}, probe::FrameTimes{},
                                         OpenControlSound(path, 1, std::nullopt, exact, channels, keep_decoded, names));
  }
  pictures::FfmsClip pictures(path, video);
  for (const std::string& warning : pictures.warnings()) common::WarnOnce(warning);
  std::optional<sound::StreamTime> first;
  if (pictures.GetVideoInfo().HasVideo()) first = FirstPictureOf(pictures);
  return std::make_unique<ControlClip>(path, pictures.GetVideoInfo(), pictures.frame_times(),
                                       OpenControlSound(path, 1, first, exact, channels, keep_decoded, names));
}

// How each file is opened, by what it is read for.
struct SourcePresets {
  pictures::SourceOptions clip1;  // the output's pictures, and its sound where asked
  // clip2's pictures in clip1's format, without sound: the filter gets clip2
  // without sound, so that cameras whose sound formats differ are accepted.
  // A control's own video is opened so too.
  pictures::SourceOptions clip2;
  // The cameras' sound for --sync: mono, read where asked, no pictures handed through.
  pictures::SourceOptions sync_sound1, sync_sound2;
};

SourcePresets SourcePresetsFor(const InputOptions& options) {
  const int pixel_type = pictures::PixelTypeNamed(options.pixel_type);
  if (!pixel_type) throw std::invalid_argument("unknown pixel type " + options.pixel_type);
  SourcePresets presets;
  pictures::SourceOptions& clip1 = presets.clip1;
  clip1.pixel_type = pixel_type;
  clip1.sequential = options.in_order;
  // Only clip1's sound can reach the output.
  clip1.read_audio = options.clip1_sound;
  clip1.audio_track = options.audio_track;
  clip1.keep_sample_depth = true;  // clip1's sound is the output's
  clip1.native_format = options.native_format;

  pictures::SourceOptions& clip2 = presets.clip2;
  clip2.pixel_type = pixel_type;
  clip2.sequential = options.in_order;
  clip2.read_audio = false;
  clip2.without_audio = true;
  clip2.native_format = options.native_format;

  for (pictures::SourceOptions* sound : {&presets.sync_sound1, &presets.sync_sound2}) {
    sound->pixel_type = pixel_type;
    sound->sequential = false;
    sound->without_audio = true;
    sound->mix_to_mono = true;
    sound->read_audio = true;
  }
  presets.sync_sound1.audio_track = options.audio_track;
  presets.sync_sound2.audio_track = 1;
  return presets;
}

// A file as its stamp is read: its pictures' rate, and how long it lasts.
StampedFile StampedFileOf(pictures::DescribedFile& clip) {
  const VideoInfo& vi = clip.GetVideoInfo();
  if (!vi.HasVideo())
    return {
        clip.path(), {}, vi.HasAudio() ? static_cast<double>(vi.num_audio_samples) / vi.audio_samples_per_second : 0};
  return {clip.path(), NominalRate(clip), static_cast<double>(vi.num_frames) * vi.fps_denominator / vi.fps_numerator};
}

// clip2 and a control file of its own, where their files and clip1's are
// stamped with the time they were taken, start by it, unless their offsets
// are given; --sync looks for them there.
void PlaceByStamps(LineUp& line_up, const InputOptions& options, std::unique_ptr<pictures::DescribedFile> (&clips)[3]) {
  const StampedFile clip1 = StampedFileOf(*clips[0]);
  if (!options.offset2) line_up.clip2_stamped = StartByStamps(clip1, StampedFileOf(*clips[1]), "clip2", options.names);
  if (!options.offset_control && clips[2]->path() != clips[0]->path())
    line_up.control_stamped = StartByStamps(clip1, StampedFileOf(*clips[2]), "the control", options.names);
  if (line_up.clip2_stamped) line_up.clip2_start = *line_up.clip2_stamped;
  if (line_up.control_stamped) {
    line_up.control_start = *line_up.control_stamped;
    line_up.control_is_placed = true;
  }
}

}  // namespace

Inputs OpenInputs(const InputOptions& options) {
  // Before any reader opens one: a FIFO would block every reader's open().
  for (const std::string* path : {&options.clip1, &options.clip2, &options.control})
    if (!path->empty()) index::RequireRegularFile(*path);
  const probe::Fraction given_fps = options.fps.empty() ? probe::Fraction{} : probe::ParseRate(options.fps);
  if (options.trim && options.pad) throw std::invalid_argument("--trim and --pad exclude each other");
  if (options.stretch && !options.scale)
    throw std::invalid_argument("--stretch is for --scale: it fills " + options.names.clip1 + "'s frame with " +
                                (options.names.cameras_by_paths ? "the other cameras'" : options.names.clip2 + "'s") +
                                " pictures");
  if (options.sync && (options.offset2 || options.offset_control))
    throw std::invalid_argument("--sync finds the offsets itself: give either --sync or --offset2/--offset-control");
  // Before any is indexed: sound alone, a still picture or an unreadable
  // file is said so, in the order of the arguments.
  for (const std::string* path : {&options.clip1, &options.clip2}) probe::RequireCameraPictures(*path);
  const SourcePresets presets = SourcePresetsFor(options);
  const bool sound_of_control = OutputSoundIsControls(options);
  const std::string& control_path = options.control.empty() ? options.clip1 : options.control;
  // The control's sound is decoded by SoundReader, not indexed. Its length
  // is counted where it is described or lined up: a file of its own (unless
  // asked not to), or --sync.
  const bool control_is_clip1 = control_path == options.clip1;
  const bool exact_control_length = (!control_is_clip1 && options.count_control_length) || options.sync;

  // Indexing reads each file through: the files are opened side by side.
  // `camera`: 0 for clip1, clip2_camera for clip2, whose files a render's
  // passes reach through a RecordingCamera; -1 for a camera's sound alone.
  auto open = [describe = options.pictures_unread, passes = options.passes](
                  const std::string& path, const pictures::SourceOptions& source, int camera) {
    return std::async(std::launch::async,
                      [path, source, describe, passes, camera]() -> std::unique_ptr<pictures::CameraFile> {
                        if (describe)
                          if (std::optional<containers::ContainerDescription> description =
                                  containers::DescribeContainer(path, source))
                            return std::make_unique<containers::DescribedCamera>(path, std::move(*description));
                        auto file = std::make_unique<pictures::FfmsClip>(path, source);
                        if (passes && camera >= 0)
                          return std::make_unique<RecordingCamera>(std::move(file), camera, passes);
                        return file;
                      });
  };
  auto opening1 = open(options.clip1, presets.clip1, 0);
  auto opening2 = open(options.clip2, presets.clip2, options.clip2_camera);
  std::future<std::unique_ptr<ControlClip>> opening_control;
  std::future<std::unique_ptr<sound::SoundReader>> opening_control_sound;
  if (!control_is_clip1)
    opening_control = std::async(std::launch::async, [control_path, &presets, exact_control_length, &options] {
      return OpenSeparateControl(control_path, presets.clip2, exact_control_length, options.control_channels,
                                 options.keep_control_sound, options.names);
    });
  // The output's sound, where it is the control's, is indexed beside the rest.
  std::future<std::unique_ptr<pictures::CameraFile>> opening_output_sound;
  if (sound_of_control && options.open_output_sound)
    opening_output_sound = std::async(std::launch::async, [control_path] { return OpenOutputSound(control_path); });
  auto open_control_sound = [&](std::optional<sound::StreamTime> first_picture) {
    opening_control_sound = std::async(std::launch::async, [&options, first_picture] {
      return OpenControlSound(options.clip1, options.audio_track, first_picture, false, options.control_channels,
                              options.keep_control_sound, options.names);
    });
  };
  // Described cameras hold their containers' whole sample tables (tens of
  // MB for an hour) while they are described, and so does the control's
  // reader of the same file while it runs: it opens once they are done.
  // Indexed cameras take longer: the control's sound is decoded meanwhile.
  const bool control_sound_of_clip1 = control_is_clip1 && !exact_control_length;
  if (control_sound_of_clip1 && !options.pictures_unread) open_control_sound(std::nullopt);
  // --sync matches the cameras' own sound too, read as the control's is.
  const bool sync_clip1_sound = options.sync && control_path != options.clip1;
  std::future<std::unique_ptr<pictures::CameraFile>> opening_sound1, opening_sound2;
  if (sync_clip1_sound) opening_sound1 = open(options.clip1, presets.sync_sound1, -1);
  if (options.sync) opening_sound2 = open(options.clip2, presets.sync_sound2, -1);
  // Failures are reported in the order of the arguments.
  std::unique_ptr<pictures::CameraFile> cameras[2];
  std::unique_ptr<pictures::DescribedFile> clips[3];
  std::unique_ptr<ControlClip> control_clip;
  std::unique_ptr<sound::SoundReader> control_sound;
  std::exception_ptr failure;
  int index = 0;
  for (auto* opening : {&opening1, &opening2}) {
    try {
      cameras[index] = opening->get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ++index;
  }
  // clip1's first picture is known by now: a length counted on opening is
  // the sound's as the scan reads it, and the sound is decoded once.
  if (control_sound_of_clip1 && options.pictures_unread)
    open_control_sound(cameras[0] && cameras[0]->GetVideoInfo().HasVideo()
                           ? std::optional<sound::StreamTime>(FirstPictureOf(*cameras[0]))
                           : std::nullopt);
  try {
    if (opening_control.valid()) control_clip = opening_control.get();
    if (opening_control_sound.valid()) control_sound = opening_control_sound.get();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  std::unique_ptr<pictures::CameraFile> output_sound;
  try {
    if (opening_output_sound.valid()) output_sound = opening_output_sound.get();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  std::unique_ptr<pictures::CameraFile> sounds[2];
  index = 0;
  for (auto* opening : {&opening_sound1, &opening_sound2}) {
    try {
      if (opening->valid()) sounds[index] = opening->get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ++index;
  }
  if (failure) std::rethrow_exception(failure);
  // Once each: the control's sound may find the same damage as clip1's.
  for (const auto& camera : cameras)
    for (const std::string& warning : camera->warnings()) common::WarnOnce(warning);

  pictures::CameraFile* clip1 = cameras[0].get();
  pictures::CameraFile* clip2 = cameras[1].get();
  RequireVideo(*clip1);
  RequireVideo(*clip2);
  // Only a render shows clip2's pictures under clip1's tags; editors' files give
  // each its own. Before --sync, which takes a while.
  if (!options.pictures_unread)
    for (const std::string& warning : CameraMismatches(
             {options.clip1, clip1->picture_tags()}, {options.clip2, clip2->picture_tags()},
             options.pixel_type == "RGB24" || options.pixel_type == "RGB32", options.names.cameras_by_paths))
      common::WarnOnce(warning);
  if (control_is_clip1) {
    // clip1's own sound, under clip1's pictures.
    const sound::StreamTime first_picture = FirstPictureOf(*clip1);
    if (control_sound)
      control_sound->SetFirstPicture(first_picture);
    else
      control_sound = OpenControlSound(options.clip1, options.audio_track, first_picture, true,
                                       options.control_channels, options.keep_control_sound, options.names);
    control_clip = std::make_unique<ControlClip>(options.clip1, clip1->GetVideoInfo(), clip1->frame_times(),
                                                 std::move(control_sound));
  }
  // The output is clip1's pictures: a longer stretch without sound is broken timestamps.
  const VideoInfo& output = clip1->GetVideoInfo();
  control_clip->RefuseGapsLongerThan(static_cast<double>(output.num_frames) * output.fps_denominator /
                                     output.fps_numerator);
  const ControlClip* control_file = control_clip.get();  // held by the inputs' control from here on
  clips[2] = std::move(control_clip);
  clips[0] = std::move(cameras[0]);
  clips[1] = std::move(cameras[1]);
  pictures::DescribedFile* control = clips[2].get();
  if (!control->GetVideoInfo().HasAudio()) throw std::runtime_error(control_path + ": has no audio track");
  const int file_widths[2] = {clip1->GetVideoInfo().width, clip2->GetVideoInfo().width};
  const int file_heights[2] = {clip1->GetVideoInfo().height, clip2->GetVideoInfo().height};
  if (options.scale) {
    // Into clip1's frame as it is shown: clip2 keeps its own shape, or fills
    // it with --stretch; the bars are black as clip1's range has it.
    const probe::PictureTags& shown = clip1->picture_tags();
    clip2->FitInto(pictures::FitFrame{clip1->GetVideoInfo().width, clip1->GetVideoInfo().height,
                                      shown.sample_aspect_num, shown.sample_aspect_den, options.stretch,
                                      shown.range == 2});  // AVCOL_RANGE_JPEG
  }

  // One timeline at clip1's rate (or the one asked for): every input is
  // placed on it by its timestamps, where it starts relative to clip1.
  LineUp line_up;
  line_up.fps = options.fps.empty() ? probe::RhythmOf(clip1->frame_times(), NominalRate(*clip1)).rate : given_fps;
  line_up.names = options.names;
  for (const std::string& note : VariableRateNotes(clips, line_up.fps)) options.names.Say(note);
  line_up.clip2_start = options.offset2.value_or(0);
  line_up.control_start = options.offset_control.value_or(0);
  line_up.control_is_placed = options.offset_control.has_value();
  line_up.shortest_pause = options.shortest_pause;
  line_up.control_may_end = options.control_may_end;
  PlaceByStamps(line_up, options, clips);
  if (options.sync) {
    if (!sounds[1]->GetVideoInfo().HasAudio())
      throw std::runtime_error(options.clip2 + ": has no audio track to match with --sync");
    if (sync_clip1_sound && !sounds[0]->GetVideoInfo().HasAudio())
      throw std::runtime_error(options.clip1 + ": has no audio track to match with --sync");
    frameserver::ScriptEnvironment env;
    const std::string paths[3] = {options.clip1, options.clip2, control_path};
    LineUpBySound(line_up, &env, sync_clip1_sound ? *sounds[0] : *control, *sounds[1],
                  sync_clip1_sound ? control : nullptr, paths);
  }
  std::string sound_options;
  if (!options.sync) {
    // The starts in use, checked against the sound's first minute.
    frameserver::ScriptEnvironment env;
    const PClip clip2_sound =
        options.check_clip2_start ? OpenStartOfSound(options.clip2, 1, FirstPictureOf(*clip2)) : PClip();
    IClip* checked_control = control_is_clip1 || !options.check_control_start ? nullptr : control;
    const PClip clip1_sound = control_is_clip1 || !(clip2_sound || checked_control)
                                  ? PClip()
                                  : OpenStartOfSound(options.clip1, options.audio_track, FirstPictureOf(*clip1));
    IClip* reference = control_is_clip1 ? control : clip1_sound.get();
    if (reference && (clip2_sound || checked_control))
      sound_options = CheckStartsBySound(line_up, &env, *reference, clip2_sound.get(), checked_control).Options();
  }
  line_up.coverage = options.trim ? Coverage::kShared : options.pad ? Coverage::kClip1 : Coverage::kOwnLengths;
  probe::PictureTags tags = clip1->picture_tags();
  if (options.pixel_type == "RGB24" || options.pixel_type == "RGB32") {
    // The writer turns RGB into YUV by BT.601 at limited range.
    tags.matrix = 6;  // AVCOL_SPC_SMPTE170M
    tags.range = 1;
  }
  const int clip1_sample_bits = clip1->sample_bits();
  const bool clip1_sound_as_stored = clip1->sound_as_stored();
  const VideoInfo file_infos[2] = {clip1->GetVideoInfo(), clip2->GetVideoInfo()};
  const probe::PictureTags file_tags[2] = {clip1->picture_tags(), clip2->picture_tags()};
  const probe::FrameTimes file_times[2] = {clip1->frame_times(), clip2->frame_times()};
  Inputs inputs = PlaceInputs(clips, line_up);
  inputs.clip1_sample_bits = clip1_sample_bits;
  inputs.clip1_sound_as_stored = clip1_sound_as_stored;
  for (int i = 0; i < 2; ++i) inputs.file_widths[i] = file_widths[i], inputs.file_heights[i] = file_heights[i];
  for (int i = 0; i < 2; ++i) {
    inputs.file_infos[i] = file_infos[i];
    inputs.file_tags[i] = file_tags[i];
    inputs.file_times[i] = file_times[i];
  }
  inputs.clip1_tags = tags;
  inputs.sound_of_control = sound_of_control;
  if (output_sound) {
    for (const std::string& warning : output_sound->warnings()) common::WarnOnce(warning);
    inputs.sound_sample_bits = output_sound->sample_bits();
    inputs.sound_as_stored = output_sound->sound_as_stored();
    inputs.sound_alone = !output_sound->GetVideoInfo().HasVideo();
    inputs.sound = PlaceOutputSound(std::move(output_sound), inputs.clip1->GetVideoInfo(), inputs.starts[2]);
  }
  inputs.placed_by_stamp[1] = line_up.clip2_stamped.has_value() && !options.sync;
  inputs.placed_by_stamp[2] = line_up.control_stamped.has_value() && !options.sync;
  for (int i = 1; i < 3; ++i) inputs.sync_matches[i] = line_up.sync_matches[i];
  inputs.paths = {options.clip1, options.clip2, control_path};
  inputs.sound_options = sound_options;
  inputs.control_channels = [control_file] { return control_file->channel_choice(); };
  return inputs;
}

}  // namespace cli::timeline
