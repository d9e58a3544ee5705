/*
 * Gathers what the exporters need into one EditorProject. ProjectOf copies the switch report,
 * describes both cameras from the opened clips, and adds the control when its path differs from
 * clip1's. Times are kept as frame or sample counts with their rates, and become text only when an
 * exporter calls the two rational functions, so no rounding enters on the way.
 */
#include "cli/editor_project.h"

#include <cstdio>
#include <filesystem>
#include <numeric>

#include "cli/timeline_clip.h"

namespace cli {
namespace {

MediaFile Describe(const std::string& path, const VideoInfo& vi, bool video) {
  namespace fs = std::filesystem;
  MediaFile file;
  // The path is made absolute and tidied as text, without resolving links: "cam/../a.mp4" opened
  // from /work becomes "/work/a.mp4".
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
MediaFile DescribeCamera(const std::string& path, const TimelineClip* placed, const PClip& clip) {
  MediaFile file = Describe(path, clip->GetVideoInfo(), true);
  // Without a placed clip, or when its file has no video, file_frames stays 0 and readers fall
  // back on the timeline's length and rate.
  if (placed && placed->file_info().HasVideo()) {
    const VideoInfo& own = placed->file_info();
    file.file_frames = own.num_frames;
    file.file_fps_numerator = own.fps_numerator;
    file.file_fps_denominator = own.fps_denominator;
  }
  return file;
}

std::string Reduced(int64_t numerator, int64_t denominator) {
  // Zero is written without a denominator, and a rate of 0 also ends here instead of being divided
  // by.
  if (numerator == 0 || denominator == 0) return "0s";
  const int64_t divisor = std::gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  return denominator == 1 ? std::to_string(numerator) + "s"
                          : std::to_string(numerator) + "/" + std::to_string(denominator) + "s";
}

}  // namespace

EditorProject ProjectOf(const Inputs& inputs, const SwitchReport& report) {
  EditorProject project;
  project.report = report;
  project.clip1 = DescribeCamera(inputs.paths[0], inputs.placed[0], inputs.clip1);
  project.clip2 = DescribeCamera(inputs.paths[1], inputs.placed[1], inputs.clip2);
  // The control's own video, if any, is never shown: only its sound is described.
  if (inputs.paths[2] != inputs.paths[0]) project.control = Describe(inputs.paths[2], inputs.control->GetVideoInfo(), false);
  project.name = "Varnello " + project.clip1.name + " / " + project.clip2.name;
  return project;
}

std::string RationalSeconds(int64_t frames, unsigned fps_numerator, unsigned fps_denominator) {
  // A frame lasts den/num seconds, so the denominator multiplies: 50 frames at 25/1 give 50/25,
  // reduced by 25 to "2s". The product is formed in 64 bits.
  return Reduced(frames * static_cast<int64_t>(fps_denominator), fps_numerator);
}

std::string RationalSecondsOfSamples(int64_t samples, int rate) { return Reduced(samples, rate); }

}  // namespace cli
