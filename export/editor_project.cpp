/*
 * Builds the project description that the editor exports share: the camera and sound files, where
 * each starts on the output timeline, and the cut between them. ProjectOf fills it for two cameras
 * and an optional control; ConversationProject fills it from ready-made cameras and microphones.
 * Whether `cameras` is empty tells the two kinds apart, and Angles, AngleOf, Recordings and
 * CameraSoundInProgram branch on it, so that callers can mostly treat both alike. SourceFrame,
 * TimecodeFrames and the RationalSeconds functions then turn placements into frame counts and
 * exact fractions, in integers so that long timelines do not drift.
 */
#include "export/editor_project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "common/warnings.h"
#include "export/sound_placement.h"
#include "probe/media_probe.h"

namespace cli::exports {
namespace {

// With `video` false the pictures are left out even where the clip has them: has_video stays false
// and sizes, frames and rate keep their defaults. Likewise a clip without audio leaves
// audio_channels at 0, which Recordings reads as no sound.
MediaFile Describe(const std::string& path, const VideoInfo& vi, bool video) {
  namespace fs = std::filesystem;
  MediaFile file;
  file.path = fs::absolute(path).lexically_normal().string();
  file.url = FileUrl(file.path);
  file.name = fs::path(path).filename().string();
  file.has_video = video && vi.HasVideo();
  if (file.has_video) {
    file.width = vi.width;
    file.height = vi.height;
    file.frames = vi.num_frames;
    file.fps_numerator = vi.fps_numerator;
    file.fps_denominator = vi.fps_denominator;
  }
  if (vi.HasAudio()) {
    file.audio_channels = vi.nchannels;
    file.audio_rate = vi.audio_samples_per_second;
    file.audio_samples = vi.num_audio_samples;
  }
  return file;
}

// A camera as placed, with its file's own length and rate beside the timeline's.
MediaFile DescribeCamera(const std::string& path, const VideoInfo& own, const PClip& clip) {
  MediaFile file = Describe(path, clip->GetVideoInfo(), true);
  // Without stored video, file_frames stays 0, and OwnRate then falls back to the placed clip's
  // rate.
  if (own.HasVideo()) {
    file.file_frames = own.num_frames;
    file.file_fps_numerator = own.fps_numerator;
    file.file_fps_denominator = own.fps_denominator;
  }
  return file;
}

std::string Reduced(int64_t numerator, int64_t denominator) {
  if (numerator == 0 || denominator == 0) return "0s";
  // std::gcd is never negative, so the sign has to be moved to the numerator first: 10 over -4
  // becomes -10/4, then "-5/2s".
  if (denominator < 0) numerator = -numerator, denominator = -denominator;
  const int64_t divisor = std::gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  return denominator == 1 ? std::to_string(numerator) + "s"
                          : std::to_string(numerator) + "/" + std::to_string(denominator) + "s";
}

// Floor of a / b for b > 0.
int64_t FloorDivide(__int128 a, __int128 b) {
  __int128 q = a / b;
  // C++ division truncates toward zero, so a negative quotient with a remainder is one too high:
  // -7 / 2 gives -3, remainder -1, and the floor is -4.
  if (a % b != 0 && a < 0) --q;
  return static_cast<int64_t>(q);
}

// A Broadcast Wave file's time reference as a timecode at `timebase` frames
// a second, non-drop-frame: its first sample's time of day, rounded down to
// a frame.
std::optional<probe::FileTimecode> TimeReferenceTimecode(const probe::MediaProbe& probe, int sample_rate,
                                                         int timebase) {
  if (!probe.time_reference || sample_rate <= 0 || timebase <= 0) return std::nullopt;
  const int64_t day = int64_t{24} * 3600 * timebase;
  // The product is taken in 128 bits before dividing, and the result wraps at midnight. At 48000
  // Hz and timebase 25, sample 172824000 is 3600.5 s, 90012.5 frames, cut to 90012: 01:00:00:12.
  const int64_t frames =
      static_cast<int64_t>(static_cast<__int128>(*probe.time_reference) * timebase / sample_rate) % day;
  probe::FileTimecode timecode;
  timecode.frames = static_cast<int>(frames % timebase);
  timecode.seconds = static_cast<int>(frames / timebase % 60);
  timecode.minutes = static_cast<int>(frames / timebase / 60 % 60);
  // No modulo here: the count was already wrapped to one day, so hours stay below 24.
  timecode.hours = static_cast<int>(frames / timebase / 3600);
  return timecode;
}

}  // namespace

void WarnOfEarlyCuts(const EditorProject& project) {
  const SwitchReport& r = project.report;
  for (const Stretch& s : r.segments) {
    const MediaFile& file = AngleOf(project, s.source);
    // Zero or more means that the camera has a picture on screen at the cut, the tolerance
    // included, so only a negative frame is reported.
    if (SourceFrame(file, s.first_frame, r.fps_numerator, r.fps_denominator) >= 0) continue;
    const double seconds = static_cast<double>(file.start.num) / static_cast<double>(file.start.den);
    // The buffer takes only the fixed wording and its numbers; the path is joined on afterwards,
    // so a long one is not cut short.
    char line[256];
    std::snprintf(line, sizeof line,
                  ": starts %.3f s into the output, after the cut to it at frame %d: the export opens it at its "
                  "first frame there, which the output shows only from %.3f s (black or its first picture before)",
                  seconds, s.first_frame, seconds);
    common::WarnOnce(file.path + line);
  }
}

// The denominators of start, tolerance and rate must be positive, since FloorDivide divides by
// their product. With start 2 s at 25/1, output frame 60 gives 60 - 50 = 10 and frame 40 gives
// -10.
int64_t SourceFrame(const MediaFile& file, int64_t frame, unsigned fps_numerator, unsigned fps_denominator) {
  // frame - (start - tolerance) * fps, rounded down: the file's time then, in the output's frames.
  const __int128 start_den = static_cast<__int128>(file.start.den) * file.tolerance.den;
  // The tolerance keeps a rounded start from costing a frame. For start 2001/1000 and tolerance
  // 1/1000 at 25/1, frame 50 gives exactly 0; without it, 50 - 50.025 would round down to -1.
  const __int128 start_num = static_cast<__int128>(file.start.num) * file.tolerance.den -
                             static_cast<__int128>(file.tolerance.num) * file.start.den;
  const __int128 den = start_den * fps_denominator;
  return FloorDivide(static_cast<__int128>(frame) * den - start_num * fps_numerator, den);
}

// The order matters: the stored rate, then the opened clip's, then the output's. A file of sound
// alone ends at the output's rate, the one that TimeReferenceTimecode's frames are counted at.
probe::Fraction OwnRate(const MediaFile& file, unsigned fps_numerator, unsigned fps_denominator) {
  if (file.file_frames > 0 && file.file_fps_numerator > 0) return {file.file_fps_numerator, file.file_fps_denominator};
  if (file.has_video && file.fps_numerator > 0) return {file.fps_numerator, file.fps_denominator};
  return {fps_numerator, fps_denominator};
}

int64_t TimecodeFrames(const MediaFile& file, int timebase, probe::Fraction own_rate) {
  if (!file.timecode || own_rate.num <= 0 || own_rate.den <= 0) return 0;
  // Timecode counts whole frames, so 30000/1001 is counted at 30. The lower bound of 1 keeps the
  // division below from dividing by zero at very low rates.
  const int own_timebase = std::max(1, static_cast<int>(std::llround(static_cast<double>(own_rate.num) / own_rate.den)));
  const int64_t frames = file.timecode->FrameCount(own_timebase);
  // Rescaled by time, rounded down: 90 frames counted at 30 are 3 s, so 75 at a timebase of 25.
  return own_timebase == timebase ? frames : frames * timebase / own_timebase;
}

EditorProject ProjectOf(const timeline::Inputs& inputs, const SwitchReport& report) {
  EditorProject project;
  project.report = report;
  project.clip1 = PlacedCameraFile(inputs.paths[0], inputs.file_infos[0], inputs.clip1, inputs.starts[0],
                                   inputs.tolerances[0], inputs.file_widths[0], inputs.file_heights[0]);
  project.clip2 = PlacedCameraFile(inputs.paths[1], inputs.file_infos[1], inputs.clip2, inputs.starts[1],
                                   inputs.tolerances[1], inputs.file_widths[1], inputs.file_heights[1]);
  // The control's own video, if any, is never shown: only its sound is described.
  // Pictures unread (report): the container's word, as the pictures would say it.
  project.clip1_field_order = inputs.clip1_tags.field_order != 0
                                  ? inputs.clip1_tags.field_order
                                  : probe::ReadContainerStamps(inputs.paths[0]).field_order;
  // When the control is clip1's file, `control` stays empty and Recordings returns nothing for it.
  if (inputs.paths[2] != inputs.paths[0]) {
    project.control = Describe(inputs.paths[2], inputs.control->GetVideoInfo(), false);
    project.control->start = inputs.starts[2];
    // Rate and sample count are replaced together, because the length in seconds is one divided by
    // the other. This comes before the time reference below, which divides by the same rate.
    if (inputs.control_file_rate > 0) {
      project.control->audio_rate = inputs.control_file_rate;
      project.control->audio_samples = inputs.control_file_samples;
    }
    project.control->timecode = probe::ReadContainerStamps(inputs.paths[2]).timecode;
    // The recording as its file has it: every channel (the filter hears
    // them mixed), and a Broadcast Wave file's time reference as its
    // timecode, counted in the output's frames.
    const std::shared_ptr<const probe::MediaProbe> probed = probe::ProbeMedia(inputs.paths[2]);
    // A control whose clip has no sound keeps 0 channels, whatever the probe finds, so it does not
    // turn into a recording.
    if (probed && probed->first_audio_channels() > 0 && project.control->audio_channels > 0)
      project.control->audio_channels = probed->first_audio_channels();
    // Samples over rate are seconds: 172800000 at 48000 is 3600 s, one hour after midnight.
    if (probed && probed->time_reference && project.control->audio_rate > 0)
      project.control->time_reference = {*probed->time_reference, project.control->audio_rate};
    // A timecode read from the container wins; the time reference only fills in where there is
    // none.
    if (probed && !project.control->timecode)
      project.control->timecode =
          TimeReferenceTimecode(*probed, project.control->audio_rate,
                                std::max(1, static_cast<int>(std::llround(static_cast<double>(report.fps_numerator) /
                                                                          std::max(1u, report.fps_denominator)))));
  }
  project.name = "Varnello " + project.clip1.name + " / " + project.clip2.name;
  return project;
}

std::vector<int> SoundRecording::UsedChannels() const {
  if (!channels.empty()) return channels;
  // A negative channel count is taken as 0, as it would otherwise become a huge size. Three
  // channels give 0, 1, 2.
  std::vector<int> all(static_cast<size_t>(std::max(file.audio_channels, 0)));
  std::iota(all.begin(), all.end(), 0);
  return all;
}

MediaFile PlacedCameraFile(const std::string& path, const VideoInfo& own, const PClip& clip, probe::Fraction start,
                           probe::Fraction tolerance, int file_width, int file_height) {
  MediaFile file = DescribeCamera(path, own, clip);
  // SourceFrame later divides by the denominators of both fractions, so neither may be zero.
  file.start = start;
  file.tolerance = tolerance;
  file.file_width = file_width;
  file.file_height = file_height;
  file.timecode = probe::ReadContainerStamps(path).timecode;
  return file;
}

SoundRecording PlacedRecording(const std::string& path, int channels, int rate, int64_t samples, probe::Fraction start,
                               std::vector<int> used_channels, bool in_program) {
  namespace fs = std::filesystem;
  SoundRecording recording;
  MediaFile& file = recording.file;
  // The path is made absolute and normalized just as Describe does it, because ConversationProject
  // matches recordings to cameras by comparing these strings.
  file.path = fs::absolute(path).lexically_normal().string();
  file.url = FileUrl(file.path);
  file.name = fs::path(path).filename().string();
  file.audio_channels = channels;
  file.audio_rate = rate;
  file.audio_samples = samples;
  file.start = start;
  recording.channels = std::move(used_channels);
  recording.in_program = in_program;
  return recording;
}

EditorProject ConversationProject(std::vector<MediaFile> cameras, std::vector<SoundRecording> recordings,
                                  const SwitchReport& report, int first_field_order) {
  // Checked before anything is moved, as clip1 and clip2 are taken from the first two cameras
  // below.
  if (cameras.size() < 2) throw std::invalid_argument("a conversation's project needs two cameras or more");
  EditorProject project;
  project.report = report;
  project.clip1_field_order = first_field_order;
  project.cameras = std::move(cameras);
  project.recordings = std::move(recordings);
  // A microphone that is a camera's own sound is that file's sound: the
  // camera has it (its pictures were opened alone), and the microphone's
  // source times count from the camera's timecode.
  for (SoundRecording& recording : project.recordings)
    for (MediaFile& camera : project.cameras) {
      if (camera.path != recording.file.path) continue;
      // Several recordings may be channels of one camera file; the first one with sound fills in
      // the camera's, and the later ones leave it as it is.
      if (camera.audio_channels <= 0) {
        camera.audio_channels = recording.file.audio_channels;
        camera.audio_rate = recording.file.audio_rate;
        camera.audio_samples = recording.file.audio_samples;
      }
      if (!recording.file.timecode) recording.file.timecode = camera.timecode;
    }
  // These are copies, so they must be taken after the loop above to include the sound it fills in.
  project.clip1 = project.cameras[0];
  project.clip2 = project.cameras[1];
  project.name = "Varnello";
  // The first camera is told by its address, not its name, so cameras with equal names still get
  // the right separators.
  for (const MediaFile& camera : project.cameras)
    project.name += (&camera == &project.cameras.front() ? " " : " / ") + camera.name;
  return project;
}

// The pointers lead into `project` itself: it must outlive them, and its `cameras` must not be
// resized meanwhile.
std::vector<const MediaFile*> Angles(const EditorProject& project) {
  if (project.cameras.empty()) return {&project.clip1, &project.clip2};
  std::vector<const MediaFile*> angles;
  for (const MediaFile& camera : project.cameras) angles.push_back(&camera);
  return angles;
}

const MediaFile& AngleOf(const EditorProject& project, int source) {
  // For two cameras, a source other than 2 gives clip1; only a conversation checks the range and
  // throws.
  if (project.cameras.empty()) return source == 2 ? project.clip2 : project.clip1;
  if (source < 1 || source > static_cast<int>(project.cameras.size()))
    throw std::invalid_argument("a segment shows camera " + std::to_string(source) + " of " +
                                std::to_string(project.cameras.size()));
  return project.cameras[static_cast<size_t>(source - 1)];
}

std::vector<std::string> AngleNames(const EditorProject& project) {
  std::vector<std::string> names;
  for (const MediaFile* angle : Angles(project)) {
    std::string name = angle->name;
    // Each candidate is checked against the names already given, suffixed ones included. Three
    // files "cam.mp4" become "cam.mp4", "cam.mp4 (2)" and "cam.mp4 (3)"; a file really named
    // "cam.mp4 (2)" after the first two becomes "cam.mp4 (2) (2)".
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
      name = angle->name + " (" + std::to_string(n) + ")";
    names.push_back(name);
  }
  return names;
}

std::vector<SoundRecording> Recordings(const EditorProject& project) {
  if (!project.cameras.empty()) return project.recordings;
  if (!project.control || project.control->audio_channels <= 0) return {};
  // `channels` stays empty, so UsedChannels counts the whole file and RecordingLabel gives the
  // name alone.
  SoundRecording control;
  control.file = *project.control;
  control.in_program = ProgramSoundIsControls(project);
  return {control};
}

std::string RecordingLabel(const SoundRecording& recording) {
  std::string label = recording.file.name;
  // Reads the listed channels, not UsedChannels, so a recording that lists none gets no suffix.
  // Channels {0, 2} add " channels 1, 3", and {1} adds " channel 2".
  for (size_t n = 0; n < recording.channels.size(); ++n)
    label += (n == 0 ? recording.channels.size() > 1 ? " channels " : " channel " : ", ") +
             std::to_string(recording.channels[n] + 1);
  return label;
}

bool CameraSoundInProgram(const EditorProject& project) {
  return project.cameras.empty() && !ProgramSoundIsControls(project);
}

// A frame lasts denominator / numerator seconds, hence the swapped rate: 60 frames at 30000/1001
// are 60060/30000, reduced by 60 to "1001/500s". A rate numerator of 0 gives "0s".
std::string RationalSeconds(int64_t frames, unsigned fps_numerator, unsigned fps_denominator) {
  return Reduced(frames * static_cast<int64_t>(fps_denominator), fps_numerator);
}

std::string RationalSecondsOfSamples(int64_t samples, int rate) { return Reduced(samples, rate); }

std::string RationalSecondsOf(probe::Fraction seconds) { return Reduced(seconds.num, seconds.den); }

}  // namespace cli::exports
