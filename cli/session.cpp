/*
 * Brings up what a subcommand works on. A Session loads the module into its host first and then
 * opens the inputs, so a bad module fails before any file is touched. OpenInputs makes three
 * separate clips, checks each for the track it must have, trims them if asked, and sees to it that
 * the control has video. CallVarnello later runs the loaded function on those clips and turns the
 * host's errors into std::runtime_error.
 */
#include "cli/session.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "cli/ffms_clip.h"
#include "frameserver/audio_dub_clip.h"
#include "frameserver/host_error.h"
#include "frameserver/synthetic_clip.h"

namespace cli {
namespace {

// Used only to describe a tuning in words. CallVarnello leaves unset values out, so these must
// match the filter's own defaults for the description to be true.
constexpr double kDefaultPsec = 2.0;
constexpr double kDefaultPlevel = 2.0;
constexpr int kDefaultSwitchat = 5;

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it. If the link cannot be read,
  // the module is looked for in the current folder.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

void RequireVideo(FfmsClip& clip) {
  if (!clip.GetVideoInfo().HasVideo()) throw std::runtime_error(clip.path() + ": has no video track");
}

}  // namespace

std::string PluginPath(const std::string& given) {
  return given.empty() ? ExecutableFolder() + "/varnello.so" : given;
}

void LoadPlugin(frameserver::ScriptEnvironment& env, const std::string& path) {
  try {
    env.LoadPlugin(path);
  } catch (const frameserver::HostError& e) {
    throw std::runtime_error(e.what());
  }
  // A library can load without registering the function; this tells it here instead of at the
  // first call.
  if (!env.Find("Varnello")) throw std::runtime_error(path + ": registers no function named Varnello");
}

Inputs OpenInputs(const InputOptions& options) {
  SourceOptions video;
  video.pixel_type = PixelTypeNamed(options.pixel_type);
  if (!video.pixel_type) throw std::invalid_argument("unknown pixel type " + options.pixel_type);

  auto* clip1 = new FfmsClip(options.clip1, video);
  Inputs inputs;
  // The PClip takes ownership before the check below can throw; the raw pointer stays only for
  // FfmsClip's own methods.
  inputs.clip1 = clip1;
  RequireVideo(*clip1);
  SourceOptions second = video;
  if (options.scale) {
    second.width = clip1->GetVideoInfo().width;
    second.height = clip1->GetVideoInfo().height;
  }
  auto* clip2 = new FfmsClip(options.clip2, second);
  inputs.clip2 = clip2;
  RequireVideo(*clip2);

  SourceOptions sound = video;
  sound.mix_to_mono = true;
  // Without a control, clip1's file is opened a second time, mixed to mono, and its path stands
  // twice in inputs.paths.
  const std::string& control_path = options.control.empty() ? options.clip1 : options.control;
  auto* control = new FfmsClip(control_path, sound);
  PClip control_clip(control);
  if (!control->GetVideoInfo().HasAudio()) throw std::runtime_error(control_path + ": has no audio track");
  inputs.paths = {options.clip1, options.clip2, control_path};

  // Comes before the blank clip is built, as that copies clip1's length. With 1000, 900 and 950
  // frames all three are cut to 900; a control without video has no say in the count.
  if (options.trim) {
    int frames = std::min(clip1->GetVideoInfo().num_frames, clip2->GetVideoInfo().num_frames);
    if (control->GetVideoInfo().HasVideo()) frames = std::min(frames, control->GetVideoInfo().num_frames);
    clip1->Trim(frames);
    clip2->Trim(frames);
    control->Trim(frames);
  }
  if (!control->GetVideoInfo().HasVideo()) {
    // As a script would: a blank clip of clip1's length and rate, dubbed.
    VideoInfo blank = clip1->GetVideoInfo();
    // A rate of zero means no audio in a VideoInfo, so the blank brings pictures only and the
    // sound comes from the control.
    blank.audio_samples_per_second = 0;
    control_clip = new frameserver::AudioDubClip(new frameserver::SyntheticClip(blank, 0), control_clip);
  }
  inputs.control = control_clip;
  return inputs;
}

Session::Session(const std::string& plugin, const InputOptions& options) {
  LoadPlugin(env, PluginPath(plugin));
  inputs = OpenInputs(options);
}

PClip CallVarnello(frameserver::ScriptEnvironment& env, const PClip& clip1, const PClip& clip2,
                   const PClip& control, const Tuning& tuning) {
  std::vector<frameserver::NamedArgument> named;
  if (tuning.psec) named.push_back({"psec", *tuning.psec});
  if (tuning.plevel) named.push_back({"plevel", *tuning.plevel});
  if (tuning.switchat) named.push_back({"switchat", *tuning.switchat});
  try {
    return env.Invoke("Varnello", {clip1, clip2, control}, named).AsClip();
  } catch (const frameserver::HostError& e) {
    std::string message = e.what();
    // The hints hang on the wording of the filter's messages; a message worded otherwise is passed
    // on without one.
    if (message.find("different length") != std::string::npos)
      message += "\nhint: --trim cuts every input to the shortest";
    else if (message.find("heights/widths") != std::string::npos)
      message += "\nhint: --scale scales clip2 to clip1's size";
    throw std::runtime_error(message);
  }
}

std::string DescribeTuning(const Tuning& tuning) {
  char text[128];
  std::snprintf(text, sizeof text, "psec %g, plevel %g, switchat %d", tuning.psec.value_or(kDefaultPsec),
                tuning.plevel.value_or(kDefaultPlevel), tuning.switchat.value_or(kDefaultSwitchat));
  return text;
}

}  // namespace cli
